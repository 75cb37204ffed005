// libFuzzer target over the parser and the printer (built and run by bench/fuzz.sh).
//
// The first input byte picks the source kind (language, JSX, module goal); the rest is the
// source text. Every input must parse without crashing. When a JavaScript tree parses
// without errors and the printer takes it, both printed texts (readable and minified) must
// parse again without errors under the goal the first parse used, and printing the reparsed
// tree must give the same text again (printing is a fixpoint). A violation aborts with both
// texts on stderr, so libFuzzer keeps the input as a crash. The round trip is checked only for
// valid UTF-8 sources: the compile pipeline refuses any other file before parsing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "arena.h"
#include "ast.h"
#include "parser.h"
#include "printer.h"

namespace js = zoruze::js;

namespace {

js::SourceKind kind_from_byte(std::uint8_t b) {
  js::SourceKind kind;
  switch (b % 3) {
    case 0: kind.language = js::Language::JavaScript; break;
    case 1: kind.language = js::Language::TypeScript; break;
    default: kind.language = js::Language::TypeScriptDefinition; break;
  }
  kind.jsx = (b / 3) % 2 == 1;
  switch ((b / 6) % 4) {
    case 0: kind.module_kind = js::ModuleKind::Module; break;
    case 1: kind.module_kind = js::ModuleKind::Script; break;
    case 2: kind.module_kind = js::ModuleKind::Unambiguous; break;
    default: kind.module_kind = js::ModuleKind::CommonJS; break;
  }
  return kind;
}

// Well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 0x2) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

[[noreturn]] void fail(const char* what, std::string_view source, std::string_view printed,
                       std::string_view detail) {
  std::fprintf(stderr, "fuzz_parse: %s\n--- source\n%.*s\n--- printed\n%.*s\n--- detail\n%.*s\n",
               what, static_cast<int>(source.size()), source.data(),
               static_cast<int>(printed.size()), printed.data(), static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

void round_trip(const js::Program& program, std::string_view source, bool minify) {
  const js::PrintOptions options{minify};
  std::string printed, error;
  if (!js::print_checked(program, source, options, printed, error)) return;  // JSX or TS kept

  js::SourceKind again;
  again.language = js::Language::JavaScript;
  again.jsx = false;
  // The goal the first parse used: a fixed kind as given (CommonJS allows a top-level
  // return), an unambiguous one as decided.
  again.module_kind = program.source_kind.module_kind != js::ModuleKind::Unambiguous
                          ? program.source_kind.module_kind
                      : program.is_module ? js::ModuleKind::Module
                                          : js::ModuleKind::Script;
  js::Arena arena;
  js::ParseResult reparsed = js::parse(arena, printed, again);
  if (!reparsed.errors.empty())
    fail(minify ? "minified output does not parse" : "readable output does not parse", source,
         printed, reparsed.errors.front().message);

  std::string reprinted, error2;
  if (!js::print_checked(*reparsed.program, printed, options, reprinted, error2))
    fail("the reparsed tree cannot be printed", source, printed, error2);
  if (reprinted != printed)
    fail(minify ? "minified print is not a fixpoint" : "readable print is not a fixpoint", source,
         printed, reprinted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const js::SourceKind kind = kind_from_byte(data[0]);
  const std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);
  js::Arena arena;
  js::ParseResult result = js::parse(arena, source, kind);
  if (result.program == nullptr) fail("parse returned no program", source, {}, {});
  if (!result.errors.empty() || kind.language != js::Language::JavaScript) return 0;
  if (!valid_utf8(source)) return 0;
  round_trip(*result.program, source, false);
  round_trip(*result.program, source, true);
  return 0;
}
