// Property lookups at the edges of their ranges: the ASCII masks, the first and last code
// point of a range, the code point just outside it, and the ends of the code space.
#include "unicode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace zoruze::js::unicode;

// Selects which lookup a Case tests; name prints the enumerator's integer value in declaration
// order (IdStart 0 through Printable 5), so reordering these changes every failure label.
enum class Prop { IdStart, IdContinue, WhiteSpace, SpaceSeparator, GraphemeExtend, Printable };

// Maps each Prop to its unicode lookup, so one Case table can cover all six properties.
bool has(Prop p, char32_t c) {
  switch (p) {
    case Prop::IdStart: return is_id_start(c);
    case Prop::IdContinue: return is_id_continue(c);
    case Prop::WhiteSpace: return is_white_space(c);
    case Prop::SpaceSeparator: return is_space_separator(c);
    case Prop::GraphemeExtend: return is_grapheme_extend(c);
    case Prop::Printable: return is_printable(c);
  }
  // Reached only for a value outside the enumerators; returning false keeps control from running
  // off the end of the function.
  return false;
}

// One expectation: the result that lookup prop should give for code point c.
struct Case {
  Prop prop;
  char32_t c;
  bool expected;
};

// Builds the trace label, e.g. {WhiteSpace, 0x2028} gives "property 2, U+2028"; %04X pads to at
// least four hex digits, so 0x1F600 prints as "U+1F600".
std::string name(const Case& k) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "property %d, U+%04X", static_cast<int>(k.prop),
                static_cast<unsigned>(k.c));
  return buf;
}

// Runs every case even after a failure, because EXPECT_EQ is non-fatal, so one run reports all
// mismatches.
void check(std::initializer_list<Case> cases) {
  for (const Case& k : cases) {
    // Attaches this case's label to any failure in this iteration, since the shared EXPECT_EQ line
    // alone cannot tell the cases apart.
    SCOPED_TRACE(name(k));
    EXPECT_EQ(has(k.prop, k.c), k.expected);
  }
}

// '_' and '$' are expected to fail IdStart while '_' passes IdContinue; 0x323AF/0x323B0 pin a
// range end, and 0x110000 lies past the last code point.
TEST(Unicode, IdStartAndContinue) {
  check({
      {Prop::IdStart, U'a', true},      {Prop::IdStart, U'Z', true},
      {Prop::IdStart, U'@', false},     {Prop::IdStart, U'[', false},
      {Prop::IdStart, U'_', false},     {Prop::IdStart, U'$', false},
      {Prop::IdStart, U'0', false},     {Prop::IdStart, 0xAA, true},
      {Prop::IdStart, 0xD7, false},     {Prop::IdStart, 0xD8, true},
      {Prop::IdStart, 0x2118, true},    {Prop::IdStart, 0x309B, true},  // Other_ID_Start
      {Prop::IdStart, 0x3042, true},    {Prop::IdStart, 0x4E00, true},
      {Prop::IdStart, 0x9FFF, true},    {Prop::IdStart, 0x323AF, true},
      {Prop::IdStart, 0x323B0, false},  {Prop::IdStart, 0x1F600, false},
      {Prop::IdStart, 0x10FFFF, false}, {Prop::IdStart, 0x110000, false},
      {Prop::IdContinue, U'0', true},   {Prop::IdContinue, U'9', true},
      {Prop::IdContinue, U'_', true},   {Prop::IdContinue, U'$', false},
      {Prop::IdContinue, U'-', false},  {Prop::IdContinue, 0xB7, true},
      {Prop::IdContinue, 0x300, true},  {Prop::IdContinue, 0x200C, false},
      {Prop::IdContinue, 0x3099, true}, {Prop::IdContinue, 0xFF10, true},
      {Prop::IdContinue, 0xE0100, true}, {Prop::IdContinue, 0xE01F0, false},
  });
}

// WhiteSpace is checked around each range end (0x08/0x09, 0x0D/0x0E, 0x200A/0x200B);
// SpaceSeparator must reject tab and 0x2028, which WhiteSpace accepts.
TEST(Unicode, WhiteSpaceAndSpaceSeparator) {
  check({
      {Prop::WhiteSpace, 0x08, false},   {Prop::WhiteSpace, 0x09, true},
      {Prop::WhiteSpace, 0x0D, true},    {Prop::WhiteSpace, 0x0E, false},
      {Prop::WhiteSpace, 0x20, true},    {Prop::WhiteSpace, 0x85, true},
      {Prop::WhiteSpace, 0xA0, true},    {Prop::WhiteSpace, 0x1680, true},
      {Prop::WhiteSpace, 0x180E, false}, {Prop::WhiteSpace, 0x2000, true},
      {Prop::WhiteSpace, 0x200A, true},  {Prop::WhiteSpace, 0x200B, false},
      {Prop::WhiteSpace, 0x2028, true},  {Prop::WhiteSpace, 0x2029, true},
      {Prop::WhiteSpace, 0x202F, true},  {Prop::WhiteSpace, 0x205F, true},
      {Prop::WhiteSpace, 0x3000, true},  {Prop::WhiteSpace, 0xFEFF, false},
      {Prop::SpaceSeparator, 0x20, true},   {Prop::SpaceSeparator, 0x09, false},
      {Prop::SpaceSeparator, 0xA0, true},   {Prop::SpaceSeparator, 0x2028, false},
      {Prop::SpaceSeparator, 0x3000, true}, {Prop::SpaceSeparator, 0xFEFF, false},
  });
}

// Both ends of 0x300..0x36F are expected true and their neighbours 0x2FF and 0x370 false; 0x200C
// passes while the adjacent 0x200D does not.
TEST(Unicode, GraphemeExtend) {
  check({
      {Prop::GraphemeExtend, U'a', false},    {Prop::GraphemeExtend, 0x2FF, false},
      {Prop::GraphemeExtend, 0x300, true},    {Prop::GraphemeExtend, 0x36F, true},
      {Prop::GraphemeExtend, 0x370, false},   {Prop::GraphemeExtend, 0x3099, true},
      {Prop::GraphemeExtend, 0x200C, true},   {Prop::GraphemeExtend, 0x200D, false},
      {Prop::GraphemeExtend, 0xFE0F, true},   {Prop::GraphemeExtend, 0xE0020, true},
      {Prop::GraphemeExtend, 0xE01EF, true},  {Prop::GraphemeExtend, 0xE01F0, false},
  });
}

// Pairs pin boundaries: 0x20 true after 0x1F false, 0xA1 true after 0xA0 false, 0x377 true before
// 0x378 false, 0xFFFD true against 0xFFFF false, and both ends of the code space false.
TEST(Unicode, Printable) {
  check({
      {Prop::Printable, 0x00, false},   {Prop::Printable, U'\n', false},
      {Prop::Printable, 0x1F, false},   {Prop::Printable, U' ', true},
      {Prop::Printable, U'~', true},    {Prop::Printable, 0x7F, false},
      {Prop::Printable, 0x85, false},   {Prop::Printable, 0x9F, false},
      {Prop::Printable, 0xA0, false},   {Prop::Printable, 0xA1, true},
      {Prop::Printable, 0xAD, false},   {Prop::Printable, 0x300, true},
      {Prop::Printable, 0x377, true},   {Prop::Printable, 0x378, false},  // unassigned
      {Prop::Printable, 0x200B, false}, {Prop::Printable, 0x2028, false},
      {Prop::Printable, 0x2029, false}, {Prop::Printable, 0x3000, false},
      {Prop::Printable, 0x3042, true},  {Prop::Printable, 0x3400, true},
      {Prop::Printable, 0x4DBF, true},  {Prop::Printable, 0x9FFF, true},
      {Prop::Printable, 0xD800, false}, {Prop::Printable, 0xDFFF, false},
      {Prop::Printable, 0xE000, false}, {Prop::Printable, 0xFEFF, false},
      {Prop::Printable, 0xFFFD, true},  {Prop::Printable, 0xFFFF, false},
      {Prop::Printable, 0x1F600, true}, {Prop::Printable, 0xE0001, false},
      {Prop::Printable, 0xF0000, false}, {Prop::Printable, 0x10FFFF, false},
      {Prop::Printable, 0x110000, false},
  });
}

}  // namespace
