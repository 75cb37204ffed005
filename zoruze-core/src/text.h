// Text helpers shared by every module: UTF-8 checks, lossy path text, the quoted form of a
// text (a valid JavaScript string literal), JSON strings and Unicode White_Space trimming.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zoruze::text {

bool is_valid_utf8(std::string_view bytes);

// The bytes read as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
std::string lossy_path_text(const std::filesystem::path& path);

// "..." with \" \\ \t \r \n \0 escapes, \u{hex} for other control, unprintable and
// grapheme-extending characters; everything else (Japanese included) unchanged.
std::string quoted(std::string_view text);

// A JSON string (RFC 8259): \" \\ \b \t \n \f \r, \u00xx for the other controls below
// U+0020; everything else unchanged as UTF-8.
std::string json_string(std::string_view text);
void append_json_string(std::string& out, std::string_view text);

// Removes leading and trailing Unicode White_Space characters.
std::string_view trim_white_space(std::string_view text);

}  // namespace zoruze::text
