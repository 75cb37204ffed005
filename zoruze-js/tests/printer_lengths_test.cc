// Names and strings at every length around the word sizes the printer scans them by (4, 8 and
// 16 bytes at a time), with a byte that needs an escape at every position: the fast paths
// must neither let it through nor write past the text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "arena.h"
#include "ast.h"
#include "printer.h"

namespace zoruze::js {
namespace {

// A plain name or string of `n` bytes: ASCII letters, digits, `_` and `$`, a letter first.
std::string plain_text(std::size_t n) {
  static constexpr char pattern[] = "aZ_$09bYc8X";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += pattern[i % (sizeof pattern - 1)];
  return s;
}

// `name, b;` printed minified, from a tree built by hand (a parse never gives such names).
std::string print_name_then_b(const std::string& name) {
  Arena arena;
  auto* first = make_node<IdentifierReference>(arena, Span{});
  first->name = name;
  auto* second = make_node<IdentifierReference>(arena, Span{});
  second->name = "b";
  Node* items[] = {first, second};
  auto* seq = make_node<SequenceExpression>(arena, Span{});
  seq->expressions = make_list(arena, std::span<Node* const>(items, 2));
  auto* stmt = make_node<ExpressionStatement>(arena, Span{});
  stmt->expression = seq;
  Node* body[] = {stmt};
  auto* program = make_node<Program>(arena, Span{});
  program->body = make_list(arena, std::span<Node* const>(body, 1));
  return print(*program, "", PrintOptions{true});
}

TEST(PrinterLengths, NamesWithAnEscapeAtEveryPosition) {
  for (std::size_t n = 1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    const std::string plain = plain_text(n);
    EXPECT_EQ(print_name_then_b(plain), plain + ",b;");
    for (std::size_t at = 0; at < n; ++at) {
      for (char bad : {'-', ' ', '\\', '@', '\x7f'}) {
        std::string name = plain;
        name[at] = bad;
        char escape[16];
        std::snprintf(escape, sizeof escape, "\\u{%X}", static_cast<unsigned>(bad));
        std::string expected = plain.substr(0, at) + escape + plain.substr(at + 1) + ",b;";
        EXPECT_EQ(print_name_then_b(name), expected) << "escape at " << at;
      }
    }
  }
  // Bytes from 0x80 up that form an identifier character stay as they are.
  EXPECT_EQ(print_name_then_b("caf\xC3\xA9_au_lait_x"), "caf\xC3\xA9_au_lait_x,b;");
}

TEST(PrinterLengths, StringsWithAnEscapeAtEveryPosition) {
  struct Special {
    char byte;
    std::string_view printed;
  };
  const Special specials[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x01', "\\x01"},
      {'\x7f', "\\x7F"}, {'<', "<"}, {'\'', "'"},
  };
  for (std::size_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    const std::string plain = plain_text(n);
    std::string out;
    append_string_literal(out, plain);
    EXPECT_EQ(out, "\"" + plain + "\"");
    for (std::size_t at = 0; at < n; ++at) {
      for (const Special& s : specials) {
        std::string value = plain;
        value[at] = s.byte;
        out.clear();
        append_string_literal(out, value);
        std::string expected =
            "\"" + plain.substr(0, at) + std::string(s.printed) + plain.substr(at + 1) + "\"";
        EXPECT_EQ(out, expected) << "byte " << static_cast<int>(s.byte) << " at " << at;
      }
      // A two-byte character in place of one byte stays as it is.
      std::string value = plain.substr(0, at) + "\xC3\xA9" + plain.substr(at + 1);
      out.clear();
      append_string_literal(out, value);
      EXPECT_EQ(out, "\"" + value + "\"");
    }
  }
}

}  // namespace
}  // namespace zoruze::js
