// The compile front end: source kind, parse, scopes (their errors are dropped), client
// defines, TypeScript removal and the JSX runtime. Every caller then edits the top-level
// module sources its own way and prints.
#include "front_end.h"

#include <string.h>

#include "parser.h"
#include "printer.h"
#include "semantic.h"
#include "source_kind.h"
#include "text.h"
#include "transform.h"
#include "transforms.h"

namespace zoruze::front_end {

namespace {

std::string error_text(std::string_view what, const std::filesystem::path& path,
                       std::string_view source, const std::vector<js::Diagnostic>& errors,
                       ErrorStyle style) {
  if (style == ErrorStyle::Rendered)
    return std::string(what) + "\n" + transform::render_diagnostics(path, source, errors);
  std::string out = std::string(what) + " in " + text::lossy_path_text(path) + ": ";
  for (std::size_t i = 0; i < errors.size(); ++i) {
    if (i) out += "; ";
    out += errors[i].message;
  }
  return out;
}

// Where a line comment whose text starts at `i` ends: at its line terminator (line feed,
// carriage return, U+2028 or U+2029), or at the end of the text.
std::size_t line_comment_end(std::string_view s, std::size_t i) {
  for (; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == '\r') return i;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
      return i;
  }
  return i;
}

// Past white space and comments from `i`. Bytes of 0x80 and up are skipped too: some of them
// begin Unicode white space, and skipping more than needed only makes a match likelier.
std::size_t skip_gap(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c >= 0x80) {
      ++i;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const std::size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      i = line_comment_end(s, i + 2);
    } else {
      break;
    }
  }
  return i;
}

// Whether the text may spell `import.meta`: "import", a gap, ".", a gap, "meta". Every real
// `import.meta` of the file matches (the keywords admit no escapes); text in strings and
// comments may match too, which only costs a walk.
std::size_t find_word(std::string_view s, std::string_view word, std::size_t from) {
  if (from >= s.size()) return std::string_view::npos;
  const void* p = memmem(s.data() + from, s.size() - from, word.data(), word.size());
  return p ? static_cast<std::size_t>(static_cast<const char*>(p) - s.data()) : std::string_view::npos;
}

bool may_read_import_meta(std::string_view source) {
  if (find_word(source, "meta", 0) == std::string_view::npos) return false;
  for (std::size_t i = find_word(source, "import", 0); i != std::string_view::npos;
       i = find_word(source, "import", i + 1)) {
    std::size_t j = skip_gap(source, i + 6);
    if (j >= source.size() || source[j] != '.') continue;
    j = skip_gap(source, j + 1);
    if (source.substr(j, 4) == "meta") return true;
  }
  return false;
}

// Whether a define might match in `source`: `import.meta` for import.meta keys, else the
// key's first name appears in the text. A plain JavaScript file without either needs no walk
// for defines at all.
bool defines_may_apply(std::string_view source, const ClientDefines& defines) {
  bool import_meta_checked = false;
  for (const auto& [key, value] : defines) {
    std::string_view k = key;
    if (k.starts_with("import.meta")) {
      if (import_meta_checked) continue;
      if (may_read_import_meta(source)) return true;
      import_meta_checked = true;
    } else if (source.find(k.substr(0, k.find('.'))) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// True when every key begins `import.meta`: such a key matches the same expressions whatever
// the scopes say, since `import.meta` names no binding.
bool defines_only_import_meta(const ClientDefines& defines) {
  for (const auto& [key, value] : defines) {
    std::string_view k = key;
    if (!k.starts_with("import.meta") || (k.size() > 11 && k[11] != '.')) return false;
  }
  return true;
}

// The scope tables a file needs, in `sem`. A declaration file compiles to nothing: none.
// TypeScript and JSX need them for elision and fresh names. Plain JavaScript needs them only
// for defines whose root is a global name; `import.meta` keys only need to know whether the
// tree may read `import.meta` at all, which only a module can.
void scope_tables(js::Program& program, std::string_view source, const ClientDefines& defines,
                  js::Semantic& sem) {
  const js::SourceKind& kind = program.source_kind;
  sem.clear();
  if (kind.language == js::Language::TypeScriptDefinition) return;
  if (kind.language == js::Language::TypeScript || kind.jsx) return js::analyze(program, sem);
  if (defines.empty() || !defines_may_apply(source, defines)) return;
  if (!defines_only_import_meta(defines)) return js::analyze(program, sem);
  sem.import_meta = program.is_module;
}

// Each thread hands its scope tables from compile to compile, so that their memory is not
// allocated and faulted in anew for every file; tables grown past this size by a large file
// are released instead.
constexpr std::size_t kept_table_bytes = std::size_t{4} << 20;

std::size_t table_bytes(const js::Semantic& sem) {
  return sem.scopes.capacity() * sizeof(js::Scope) + sem.symbols.capacity() * sizeof(js::Symbol) +
         sem.references.capacity() * sizeof(js::Reference) +
         sem.slots.capacity() * sizeof(js::Semantic::Slot);
}

thread_local js::Semantic thread_tables;

// Takes the thread's tables for one compile and gives them back when it ends, however it ends.
class BorrowedTables {
 public:
  BorrowedTables() : sem(std::move(thread_tables)) {}
  ~BorrowedTables() {
    if (table_bytes(sem) > kept_table_bytes) return;
    sem.clear();
    thread_tables = std::move(sem);
  }
  BorrowedTables(const BorrowedTables&) = delete;
  BorrowedTables& operator=(const BorrowedTables&) = delete;
  js::Semantic sem;
};

}  // namespace

Result<Compiled> compile(const std::filesystem::path& path, std::string_view source,
                         const ClientDefines& defines, ErrorStyle style) {
  Compiled compiled;
  compiled.arena = std::make_unique<js::Arena>();
  js::Arena& arena = *compiled.arena;
  const js::SourceKind kind = js::source_kind_from_path(path.native());
  js::ParseResult parsed = js::parse(arena, source, kind);
  if (!parsed.errors.empty()) return Error(error_text("parse error", path, source, parsed.errors, style));
  js::Program& program = *parsed.program;

  BorrowedTables tables;
  js::Semantic& semantic = tables.sem;
  scope_tables(program, source, defines, semantic);
  semantic.errors.clear();  // redeclarations and the like do not stop a compile
  if (kind.language != js::Language::TypeScriptDefinition)
    semantic = transform::apply_client_defines(arena, std::move(semantic), program, defines);

  std::vector<js::Diagnostic> errors;
  if (kind.language != js::Language::JavaScript) js::strip_typescript(arena, program, semantic, errors);
  if (program.source_kind.jsx) js::transform_jsx(arena, program, semantic, errors);
  if (!errors.empty()) return Error(error_text("transform error", path, source, errors, style));
  compiled.program = &program;
  return compiled;
}

std::vector<ModuleSource> top_level_module_sources(js::Program& program) {
  std::vector<ModuleSource> out;
  for (js::Node* s : program.body) {
    switch (s->kind) {
      case js::NodeKind::ImportDeclaration:
        out.push_back({SourceDeclaration::Import, js::as<js::ImportDeclaration>(s)->source});
        break;
      case js::NodeKind::ExportAllDeclaration:
        out.push_back({SourceDeclaration::ExportAll, js::as<js::ExportAllDeclaration>(s)->source});
        break;
      case js::NodeKind::ExportNamedDeclaration:
        if (auto* src = js::as<js::ExportNamedDeclaration>(s)->source)
          out.push_back({SourceDeclaration::ExportNamed, src});
        break;
      default:
        break;
    }
  }
  return out;
}

void replace_module_source(Compiled& compiled, js::StringLiteral* literal, std::string_view value) {
  literal->value = compiled.arena->copy(value);
  literal->raw = {};
}

std::string print(const Compiled& compiled, std::string_view source, bool minify) {
  js::PrintOptions options;
  options.minify = minify;
  return js::print(*compiled.program, source, options);
}

}  // namespace zoruze::front_end
