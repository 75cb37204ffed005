#include "text.h"

#include <gtest/gtest.h>

#include <string>

namespace zoruze::text {
namespace {

using namespace std::string_literals;

TEST(Text, Quoted) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\n", "\"a\\\\n\""},  // a backslash and n stay two characters
      {"\t\r\n", "\"\\t\\r\\n\""},
      {"a\0b"s, "\"a\\0b\""},
      {"'", "\"'\""},  // apostrophes are not escaped
      {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
      {"\xC2\x85", "\"\\u{85}\""},                   // C1 control
      {"\xC2\xA0", "\"\\u{a0}\""},                   // no-break space (Zs)
      {"a b", "\"a b\""},                             // U+0020 stays
      {"\xE3\x80\x80", "\"\\u{3000}\""},             // ideographic space (Zs)
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u{2028}\\u{2029}\""},
      {"\xC2\xAD", "\"\\u{ad}\""},                   // soft hyphen (Cf)
      {"\xEF\xBB\xBF", "\"\\u{feff}\""},             // byte-order mark (Cf)
      {"\xF3\xB0\x80\x80", "\"\\u{f0000}\""},        // private use (Co)
      {"\xCD\xB8", "\"\\u{378}\""},                  // unassigned
      {"e\xCC\x81", "\"e\\u{301}\""},                // combining acute accent
      {"\xE2\x80\x8C", "\"\\u{200c}\""},             // ZWNJ: grapheme-extending
      {"\xE2\x80\x8D", "\"\\u{200d}\""},             // ZWJ: Cf
      {"日本語のテキスト", "\"日本語のテキスト\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // emoji unchanged
      {"\xFF", "\"\xEF\xBF\xBD\""},                   // invalid byte: U+FFFD
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(text::quoted(c.in), c.out);  // qualified: ADL would find std::quoted
  }
}

TEST(Text, LossyUtf8) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
    bool valid;
  };
  const Case cases[] = {
      {"", "", true},
      {"abc", "abc", true},
      {"日本", "日本", true},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"a\xFF" "b", "a" + r + "b", false},
      {"\xC0\xAF", r + r, false},                     // overlong: two bytes, two marks
      {"\xE3\x81" "a", r + "a", false},              // truncated sequence: one mark
      {"\xE3\x81", r, false},                        // truncated at the end
      {"\xED\xA0\x80", r + r + r, false},            // surrogate: three marks
      {"\xF0\x9F\x98", r, false},
      {"\xF4\x90\x80\x80", r + r + r + r, false},    // above U+10FFFF
      {"\x80\x80", r + r, false},                    // lone continuation bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(lossy_utf8(c.in), c.out);
    EXPECT_EQ(is_valid_utf8(c.in), c.valid);
  }
  EXPECT_EQ(lossy_path_text(std::filesystem::path("/tmp/a\xFF/b.ts")), "/tmp/a" + r + "/b.ts");
}

TEST(Text, JsonString) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"\x01\x1f"s, "\"\\u0001\\u001f\""},
      {"\0"s, "\"\\u0000\""},
      {"\x7f/<", "\"\x7f/<\""},  // DEL, slash and < are left alone
      {"変換エラー", "\"変換エラー\""},
      {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(json_string(c.in), c.out);
  }
  std::string out = "{\"message\":";
  append_json_string(out, "x\ny");
  EXPECT_EQ(out, "{\"message\":\"x\\ny\"");
}

TEST(Text, TrimWhiteSpace) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"  a b  ", "a b"},
      {"\t\n\v\f\r a \r", "a"},
      {"\xC2\x85\xC2\xA0" "a" "\xE3\x80\x80", "a"},                       // U+0085 U+00A0 U+3000
      {"\xE2\x80\x80" "a" "\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9", "a"},  // U+2000 U+200A U+2028/9
      {"\xE1\x9A\x80" "a" "\xE2\x80\xAF\xE2\x81\x9F", "a"},              // U+1680 U+202F U+205F
      {"\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a"},                          // BOM is not white space
      {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},                          // nor is U+200B
      {"a\x80 ", "a\x80"},   // an invalid byte stops the trim
      {" \xA0", "\xA0"},     // a lone continuation byte is not U+00A0
      {"   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(trim_white_space(c.in), c.out);
  }
}

}  // namespace
}  // namespace zoruze::text
