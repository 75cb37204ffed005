// Unicode properties and UTF-8 coding, from tables generated out of the Unicode Character
// Database (scripts/gen_unicode_tables.py).
#pragma once

#include <cstdint>
#include <string>

namespace zoruze::js::unicode {

bool is_id_start(char32_t c);       // ID_Start
bool is_id_continue(char32_t c);    // ID_Continue
bool is_white_space(char32_t c);    // White_Space
bool is_space_separator(char32_t c);  // general category Zs
bool is_grapheme_extend(char32_t c);  // Grapheme_Extend
// Not printable: categories Zs (but U+0020), Zl, Zp, Cc, Cf, Cs, Co, Cn.
bool is_printable(char32_t c);

struct Decoded {
  char32_t code_point = 0;
  std::uint32_t length = 0;  // 0: invalid sequence at this position
};
// Decodes one UTF-8 sequence at p (p < end), rejecting overlong forms and surrogates.
Decoded decode_utf8(const char* p, const char* end);
void append_utf8(std::string& out, char32_t c);

}  // namespace zoruze::js::unicode
