// read_utf8_file's validity check, which skips ASCII 32 and then eight bytes at a time: invalid
// bytes and cut sequences at every offset around those blocks must still fail, valid text must
// pass.
#include "file_io.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zoruze::file_io {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zoruze-file-io-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path write(const std::string& bytes) const {
    fs::path p = path_ / "f.txt";
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

 private:
  fs::path path_;
};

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
        auto got = read_utf8_file(dir.write(text));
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
    auto got = read_utf8_file(dir.write(text));
    ASSERT_TRUE(got.ok()) << n;
    EXPECT_EQ(*got, text);
  }
}

}  // namespace
}  // namespace zoruze::file_io
