/*
 * Picks a SourceKind (language, a JSX flag and a module kind) from a path: the last component is
 * isolated, its final extension split off, and the extension alone decides, with `.d` before it
 * marking a declaration file.
 */
#include "source_kind.h"

namespace zoruze::js {

SourceKind source_kind_from_path(std::string_view path) {
  // The last component, ignoring trailing separators.
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // `src/a.ts/` has already lost its trailing slash, so this leaves `a.ts`; a path with no slash
  // stays whole.
  if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::string_view ext;
  // A dot at index 0 (`.ts`, a hidden file) is not an extension: ext stays empty and the file
  // takes the default branch.
  if (auto dot = path.rfind('.'); dot != std::string_view::npos && dot != 0) ext = path.substr(dot + 1);
  std::string_view stem = path.substr(0, path.size() - (ext.empty() ? 0 : ext.size() + 1));
  // `a.d.ts` gives stem `a.d` (size 3), a declaration; `.d.ts` gives stem `.d` (size 2), which is
  // not one.
  const bool declaration = stem.size() > 2 && stem.ends_with(".d");

  SourceKind kind;
  if (ext == "ts" || ext == "mts" || ext == "cts") {
    kind = {declaration ? Language::TypeScriptDefinition : Language::TypeScript, false,
            ext == "mts"   ? ModuleKind::Module
            : ext == "cts" ? ModuleKind::CommonJS
                           : ModuleKind::Unambiguous};
  } else if (ext == "tsx") {
    kind = {Language::TypeScript, true, ModuleKind::Unambiguous};
  } else if (ext == "js" || ext == "mjs" || ext == "cjs") {
    kind = {Language::JavaScript, false,
            ext == "mjs"   ? ModuleKind::Module
            : ext == "cjs" ? ModuleKind::CommonJS
                           : ModuleKind::Unambiguous};
  } else if (ext == "jsx") {
    kind = {Language::JavaScript, true, ModuleKind::Unambiguous};
  } else {
    // Any other extension, or none, is TypeScript with the flag set.
    kind = {Language::TypeScript, true, ModuleKind::Unambiguous};
  }
  return kind;
}

}  // namespace zoruze::js
