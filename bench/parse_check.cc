// parse_check: parses each file named on the command line (or one path per line on standard
// input) and prints "ok <path>" or "error <path>: <first message>". With --dump, prints the
// syntax tree of each file that parses; with --pos, the line and column of the error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "arena.h"
#include "ast_dump.h"
#include "parser.h"
#include "source_kind.h"

namespace {

bool read_file(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zoruze::js;
  bool dump_tree = false;
  bool positions = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--dump") dump_tree = true;
    else if (a == "--pos") positions = true;
    else paths.push_back(a);
  }
  if (paths.empty()) {
    std::string line;
    while (std::getline(std::cin, line))
      if (!line.empty()) paths.push_back(line);
  }
  int failures = 0;
  std::string text;
  for (const std::string& path : paths) {
    if (!read_file(path, &text)) {
      std::printf("error %s: cannot read file\n", path.c_str());
      ++failures;
      continue;
    }
    Arena arena;
    ParseResult r = parse(arena, text, source_kind_from_path(path));
    if (r.errors.empty()) {
      std::printf("ok %s\n", path.c_str());
      if (dump_tree) std::printf("%s\n", dump(r.program).c_str());
    } else {
      ++failures;
      std::printf("error %s: %s", path.c_str(), r.errors[0].message.c_str());
      if (positions && !r.errors[0].labels.empty()) {
        std::uint32_t at = r.errors[0].labels[0].span.start;
        int line = 1, col = 1;
        for (std::uint32_t i = 0; i < at && i < text.size(); ++i) {
          if (text[i] == '\n') ++line, col = 1;
          else ++col;
        }
        std::printf(" (%d:%d)", line, col);
      }
      std::printf("\n");
    }
  }
  std::fflush(stdout);
  return failures ? 1 : 0;
}
