// The command line of the zoruze executable: parsing into a Cli value (help, version and usage
// errors end there with their exit status) and running the chosen command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>

#include "error.h"

namespace zoruze::cli {

inline constexpr std::uint16_t DEFAULT_PORT = 3000;
inline constexpr std::string_view version_text = "zoruze 0.1.1";

struct Dev {
  std::filesystem::path dir;
  std::uint16_t port = DEFAULT_PORT;
};
struct Build {
  std::filesystem::path dir;
};
struct Start {
  std::filesystem::path dir;
  std::uint16_t port = DEFAULT_PORT;
};
struct Prerender {
  std::filesystem::path dir;
  std::filesystem::path out;
};
using Command = std::variant<Dev, Build, Start, Prerender>;

struct Cli {
  Command command;
};

// Either the parsed command line, or the exit status of a help, version or usage outcome
// whose text has already been written (help and version on stdout, the rest on stderr).
struct Parsed {
  std::optional<Cli> cli;
  int exit_status = 0;
};
Parsed parse(int argc, char** argv);

// A port value: decimal digits only, no sign, no leading zero (but "0" itself), 0..65535.
std::optional<std::uint16_t> parse_port(std::string_view text);

// The prerender output directory: `out` when it is absolute, else `root` joined with `out`.
std::filesystem::path output_dir(const std::filesystem::path& root,
                                 const std::filesystem::path& out);

// Runs the command: canonicalises dir first where the command does so itself.
Result<void> run(const Cli& cli);

// The whole process: parse, run, report. Returns the exit status.
int main_entry(int argc, char** argv);

}  // namespace zoruze::cli
