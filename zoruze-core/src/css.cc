// A CSS file as a JavaScript module. For the identifier "a.css" and the text "p{}":
//
//   const __css = "p{}";
//   const __id = "a.css";
//   let __el = document.querySelector('style[data-zoruze-css=' + JSON.stringify(__id) + ']');
//   if (!__el) { ... create <style data-zoruze-css="a.css"> in the head ... }
//   __el.textContent = __css;
//
// Evaluating a newer module with the same identifier updates the one element in place.
#include "css.h"

#include "paths.h"
#include "text.h"

namespace zoruze::css {

bool is_css(const std::filesystem::path& path) {
  auto ext = paths::extension(path);
  return ext && *ext == "css";
}

std::string css_shim(std::string_view id, std::string_view css) {
  std::string out;
  out.reserve(css.size() + id.size() + 320);
  out += "const __css = ";
  out += text::quoted(css);
  out += ";\nconst __id = ";
  out += text::quoted(id);
  out += ";\n"
         "let __el = document.querySelector('style[data-zoruze-css=' + JSON.stringify(__id) + ']');\n"
         "if (!__el) { __el = document.createElement('style'); "
         "__el.setAttribute('data-zoruze-css', __id); document.head.appendChild(__el); }\n"
         "__el.textContent = __css;\n";
  return out;
}

}  // namespace zoruze::css
