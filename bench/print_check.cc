// Round-trip check of the printer over files no one here wrote: for each JavaScript file,
// parse -> print -> parse must give the same tree (ast_dump.h) in readable and in
// minified mode, and printing the reprinted text again must give the same text.
//
//   print_check [--out DIR] [--transform] FILE...   (or the file list on standard input)
//
// With --transform, TypeScript and JSX files first go through scope analysis, TypeScript
// removal and the JSX runtime transform, as a compile does; the transformed tree is the one
// that must come back (its output is JavaScript).
//
// With --out, the printed texts are written as DIR/<n>.readable.js and DIR/<n>.min.js, and
// DIR/index.tsv lists "n<TAB>goal<TAB>path" for an independent checker (scripts/roundtrip.mjs).
// A file the parser rejects is counted apart ("rejected"), not as a printer failure.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "arena.h"
#include "parser.h"
#include "printer.h"
#include "semantic.h"
#include "source_kind.h"
#include "transforms.h"
#include "ast_dump.h"

namespace js = zoruze::js;

namespace {

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

js::SourceKind kind_for(const std::string& path) {
  js::SourceKind k = js::source_kind_from_path(path);
  // test262-parser-tests name module-goal files *.module.js.
  if (ends_with(path, ".module.js")) k.module_kind = js::ModuleKind::Module;
  return k;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_dir;
  bool transform = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) out_dir = argv[++i];
    else if (a == "--transform") transform = true;
    else files.push_back(a);
  }
  if (files.empty()) {
    std::string line;
    while (std::getline(std::cin, line))
      if (!line.empty()) files.push_back(line);
  }
  std::ofstream index;
  if (!out_dir.empty()) index.open(out_dir + "/index.tsv");

  std::size_t passed = 0, failed = 0, rejected = 0, n = 0;
  for (const std::string& path : files) {
    std::string source;
    if (!read_file(path, source)) {
      std::printf("FAIL %s: cannot read\n", path.c_str());
      ++failed;
      continue;
    }
    js::SourceKind kind = kind_for(path);
    js::Arena arena;
    js::ParseResult original = js::parse(arena, source, kind);
    if (!original.errors.empty()) {
      ++rejected;
      std::printf("REJECTED %s: %s\n", path.c_str(), original.errors[0].message.c_str());
      continue;
    }
    if (transform) {
      js::Semantic sem = js::analyze(*original.program);
      std::vector<js::Diagnostic> errors;
      js::strip_typescript(arena, *original.program, sem, errors);
      if (original.program->source_kind.jsx)
        js::transform_jsx(arena, *original.program, sem, errors);
      if (!errors.empty()) {
        ++rejected;
        std::printf("REJECTED %s: transform: %s\n", path.c_str(), errors[0].message.c_str());
        continue;
      }
      kind.language = js::Language::JavaScript;
      kind.jsx = false;
    }
    // Reparse with the goal the original was read with.
    kind.module_kind = original.program->is_module ? js::ModuleKind::Module : js::ModuleKind::Script;
    std::string tree = js::dump(original.program);
    std::string failure;
    std::string printed[2];
    for (int mode = 0; mode < 2 && failure.empty(); ++mode) {
      const char* name = mode ? "minified" : "readable";
      std::string error;
      if (!js::print_checked(*original.program, source, js::PrintOptions{mode == 1}, printed[mode],
                             error)) {
        failure = std::string(name) + ": " + error;
        break;
      }
      js::Arena arena2;
      js::ParseResult again = js::parse(arena2, printed[mode], kind);
      if (!again.errors.empty()) {
        failure = std::string(name) + ": output does not parse: " + again.errors[0].message;
        break;
      }
      std::string tree2 = js::dump(again.program);
      if (tree2 != tree) {
        std::size_t at = 0;
        while (at < tree.size() && at < tree2.size() && tree[at] == tree2[at]) ++at;
        std::size_t from = at > 80 ? at - 80 : 0;
        failure = std::string(name) + ": different tree near ..." + tree.substr(from, 160) +
                  " VS ..." + tree2.substr(from, 160);
        break;
      }
      std::string third = js::print(*again.program, printed[mode], js::PrintOptions{mode == 1});
      if (third != printed[mode]) {
        std::size_t at = 0;
        while (at < third.size() && at < printed[mode].size() && third[at] == printed[mode][at]) ++at;
        std::size_t from = at > 60 ? at - 60 : 0;
        failure = std::string(name) + ": not a fixpoint near ..." + printed[mode].substr(from, 120) +
                  " VS ..." + third.substr(from, 120);
        break;
      }
    }
    if (!failure.empty()) {
      ++failed;
      std::printf("FAIL %s: %s\n", path.c_str(), failure.c_str());
      continue;
    }
    ++passed;
    if (index.is_open()) {
      std::string base = out_dir + "/" + std::to_string(n);
      std::ofstream(base + ".readable.js", std::ios::binary) << printed[0];
      std::ofstream(base + ".min.js", std::ios::binary) << printed[1];
      index << n << '\t' << (original.program->is_module ? "module" : "script") << '\t' << path
            << '\n';
      ++n;
    }
  }
  std::printf("files %zu, passed %zu, failed %zu, rejected by the parser %zu\n", files.size(),
              passed, failed, rejected);
  return failed == 0 ? 0 : 1;
}
