// CSS files as JavaScript modules that inject a <style data-zoruze-css> element.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zoruze::css {

// True when the last component's extension is exactly "css".
bool is_css(const std::filesystem::path& path);

// The five-line module text carrying `css`, managing the style element named `id`.
std::string css_shim(std::string_view id, std::string_view css);

}  // namespace zoruze::css
