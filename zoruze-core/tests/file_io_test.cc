// read_utf8_file's validity check, which skips ASCII 32 and then eight bytes at a time: invalid
// bytes and cut sequences at every offset around those blocks must still fail, valid text must
// pass.
#include "file_io.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cache.h"
#include "temp_dir.h"

namespace zoruze::file_io {
namespace {

namespace fs = std::filesystem;
using zoruze::testing::TempDir;

TEST(ReadUtf8File, ValidityAtEveryOffset) {
  struct Case {
    const char* what;
    std::string piece;
    bool valid;
  };
  const Case cases[] = {
      {"two-byte", "\xc3\xa9", true},
      {"three-byte", "\xe3\x81\x82", true},
      {"four-byte", "\xf0\x9f\x98\x80", true},
      {"two sequences back to back", "\xc3\xa9\xe3\x81\x82", true},
      {"lone continuation", "\x80", false},
      {"invalid byte", "\xff", false},
      {"overlong", "\xc0\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"cut three-byte", "\xe3\x81", false},
      {"lead after lead", "\xc3\xc3\xa9", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // Before, across and after the eight-byte words and 32-byte blocks; with and without
    // ASCII after the piece (a cut sequence at the very end of the file, or followed by an
    // ASCII byte).
    for (std::size_t before = 0; before < 72; ++before) {
      for (const char* after :
           {"", "x", "0123456789abcdef", "0123456789abcdef0123456789abcdefXY"}) {
        std::string text = std::string(before, 'a') + c.piece + after;
        auto got = read_utf8_file(dir.write("f.txt", text));
        EXPECT_EQ(got.ok(), c.valid) << c.what << " after " << before << " bytes, then \"" << after
                                     << "\"";
        if (c.valid && got.ok()) {
          EXPECT_EQ(*got, text);
        }
        if (!c.valid && !got.ok()) {
          EXPECT_EQ(got.error().one_line(), "stream did not contain valid UTF-8");
        }
      }
    }
  }
}

TEST(ReadUtf8File, AsciiOnlyAndEmpty) {
  TempDir dir;
  for (std::size_t n : {0, 1, 7, 8, 9, 64, 4097}) {
    std::string text(n, 'q');
    auto got = read_utf8_file(dir.write("f.txt", text));
    ASSERT_TRUE(got.ok()) << n;
    EXPECT_EQ(*got, text);
  }
}

// The hashed read checks and hashes a large file piece by piece (128 KiB pieces): a sequence
// cut by a piece's end, an invalid byte in a later piece and every size around the pieces must
// give read_utf8_file's verdict and the hash of the whole text.
TEST(ReadUtf8FileHashed, SameVerdictAndHashAcrossPieces) {
  constexpr std::size_t piece = 128 * 1024;
  struct Case {
    const char* what;
    std::size_t at;  // where `bytes` goes in a text of `size` ASCII bytes
    std::string bytes;
    std::size_t size;
  };
  const Case cases[] = {
      {"empty", 0, "", 0},
      {"small", 0, "\xe3\x81\x82", 100},
      {"exactly one piece", 0, "", piece},
      {"one piece and a byte", 0, "", piece + 1},
      {"three-byte sequence across the first piece's end", piece - 1, "\xe3\x81\x82", piece + 10},
      {"four-byte sequence across it", piece - 2, "\xf0\x9f\x98\x80", piece + 10},
      {"sequence ending at the piece's end", piece - 3, "\xe3\x81\x82", 3 * piece + 5},
      {"a long run of high bytes over the end", piece - 301,
       [] {
         std::string s;
         for (int i = 0; i < 200; ++i) s += "\xe3\x81\x82";
         return s;
       }(),
       2 * piece},
      {"invalid byte in a later piece", 2 * piece + 7, "\xff", 3 * piece},
      {"cut sequence at a piece's end", piece - 1, "\xe3\x81", piece + 1},
      {"cut sequence at the end of the file", 2 * piece - 2, "\xe3\x81", 2 * piece},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text(c.size, 'a');
    text.replace(c.at, c.bytes.size(), c.bytes);
    fs::path path = dir.write("f.txt", text);
    auto plain = read_utf8_file(path);
    auto hashed = read_utf8_file_hashed(path);
    ASSERT_EQ(hashed.ok(), plain.ok());
    if (!hashed.ok()) {
      EXPECT_EQ(hashed.error().one_line(), plain.error().one_line());
      continue;
    }
    EXPECT_EQ(hashed->text, text);
    EXPECT_EQ(hashed->hash, cache::source_hash(text));
  }
  EXPECT_EQ(read_utf8_file_hashed(dir.write("f.txt", ""))->hash, 0x2D06800538D394C2ull);
  auto missing = read_utf8_file_hashed(dir.write("f.txt", "") / "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().one_line(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace zoruze::file_io
