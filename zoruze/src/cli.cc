// The command line, with CLI11. CLI11 alone would differ from what zoruze promises in a few
// places, each handled here:
// - every usage error ends with status 2 (CLI11 has one exit code per error kind);
// - no arguments at all prints the top help on stderr with status 2;
// - ports are strict decimal (CLI11's integer parsing takes "0x50" and "010" as numbers);
// - empty values are rejected;
// - a `help` subcommand prints the named subcommand's help on stdout.
#include "cli.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "canonical.h"
#include "commands.h"

namespace zoruze::cli {

namespace {

constexpr const char* about_text =
    "zoruze: TypeScript/JSX の開発サーバー・本番ビルド・静的書き出しを行うツールチェーン";
constexpr const char* dir_help = "アプリのルートディレクトリ";
constexpr const char* out_help = "出力ディレクトリ (dir からの相対 or 絶対)";
constexpr const char* help_help = "Print this message or the help of the given subcommand";

// The default port's text, made on first use; each caller owns its copy.
const std::string& init_default_port() {
  static const std::string text = std::to_string(DEFAULT_PORT);
  return text;
}

const CLI::Validator non_empty(
    [](std::string& value) -> std::string {
      return value.empty() ? "a value is required but none was supplied" : "";
    },
    "", "NON_EMPTY");

const CLI::Validator port_value(
    [](std::string& value) -> std::string {
      if (value.empty()) return "a value is required but none was supplied";
      if (!parse_port(value)) return "invalid port '" + value + "': expected 0 to 65535";
      return "";
    },
    "", "PORT");

std::uint16_t take_port_value(const std::string& text) {
  // The validator has accepted the text, so it parses.
  return parse_port(text).value_or(DEFAULT_PORT);
}

std::string program_name(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0') return "zoruze";
  std::string name = std::filesystem::path(argv[0]).filename().string();
  return name.empty() ? "zoruze" : name;
}

// The values the parser fills, by argument id; every one starts at its default.
struct Values {
  std::string dev_dir = ".", dev_port = init_default_port();
  std::string build_dir = ".";
  std::string start_dir = ".", start_port = init_default_port();
  std::string prerender_dir = ".", prerender_out = "dist/static";
  std::vector<std::string> help_names;
};

struct Definition {
  std::unique_ptr<CLI::App> app;
  CLI::App* dev = nullptr;
  CLI::App* build = nullptr;
  CLI::App* start = nullptr;
  CLI::App* prerender = nullptr;
  CLI::App* help = nullptr;
};

CLI::Option* add_dir(CLI::App* sub, std::string& value) {
  return sub->add_option("DIR", value, dir_help)
      ->type_name("")
      ->check(non_empty)
      ->capture_default_str();
}

CLI::Option* add_port(CLI::App* sub, std::string& value) {
  return sub->add_option("-p,--port", value)->type_name("PORT")->check(port_value)
      ->capture_default_str();
}

// The top command and its subcommands (`Cli::command`).
Definition make_definition(const std::string& name, Values& v) {
  Definition d;
  d.app = std::make_unique<CLI::App>(about_text, name);
  CLI::App& app = *d.app;
  app.set_version_flag("-V,--version", std::string(version_text), "Print version");
  app.require_subcommand(1);

  d.dev = app.add_subcommand("dev", "開発サーバーを起動する");
  add_dir(d.dev, v.dev_dir);
  add_port(d.dev, v.dev_port);

  d.build = app.add_subcommand("build", "本番用にクライアントモジュールグラフをビルドする");
  add_dir(d.build, v.build_dir);

  d.start = app.add_subcommand("start", "ビルド済みアプリを本番モードで配信する");
  add_dir(d.start, v.start_dir);
  add_port(d.start, v.start_port);

  d.prerender = app.add_subcommand("prerender", "静的サイトとして事前レンダリングする (SSG)");
  add_dir(d.prerender, v.prerender_dir);
  d.prerender->add_option("-o,--out", v.prerender_out, out_help)
      ->type_name("OUT")
      ->check(non_empty)
      ->capture_default_str();

  d.help = app.add_subcommand("help", help_help);
  d.help->add_option("COMMAND", v.help_names, "The subcommand whose help to print")
      ->type_name("")
      ->expected(0, 1);
  return d;
}

// `help [COMMAND]`: the help of COMMAND (or of the top command) on stdout, status 0.
int run_help(const Definition& d, const Values& v) {
  if (v.help_names.empty()) {
    // Not app->help(): that would show the help of the selected subcommand, `help` itself.
    std::cout << d.app->get_formatter()->make_help(d.app.get(), d.app->get_name(),
                                                   CLI::AppFormatMode::Normal)
              << std::flush;
    return 0;
  }
  const std::string& name = v.help_names.front();
  for (CLI::App* sub : {d.dev, d.build, d.start, d.prerender, d.help}) {
    if (sub->get_name() == name) {
      std::cout << sub->help(d.app->get_name()) << std::flush;
      return 0;
    }
  }
  std::cerr << "The subcommand '" << name << "' is not one of dev, build, start, prerender, help\n"
            << "Run with --help for more information.\n";
  return 2;
}

}  // namespace

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  std::uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (n > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(n);
}

std::filesystem::path output_dir(const std::filesystem::path& root,
                                 const std::filesystem::path& out) {
  if (!out.native().empty() && out.native().front() == '/') return out;
  return root / out;
}

Parsed parse(int argc, char** argv) {
  Values v;
  Definition d = make_definition(program_name(argc, argv), v);

  if (argc <= 1) {
    std::cerr << d.app->help() << std::flush;
    return {std::nullopt, 2};
  }

  // CLI11 reports an unknown first word as "A subcommand is required"; name it instead.
  if (const std::string first = argv[1]; !first.empty() && first.front() != '-') {
    bool known = false;
    for (const CLI::App* sub : {d.dev, d.build, d.start, d.prerender, d.help})
      known = known || sub->get_name() == first;
    if (!known) {
      std::cerr << "unrecognized subcommand '" << first << "'\n"
                << "Run with --help for more information.\n";
      return {std::nullopt, 2};
    }
  }

  try {
    d.app->parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return {std::nullopt, d.app->exit(e) == 0 ? 0 : 2};
  } catch (const CLI::CallForAllHelp& e) {
    return {std::nullopt, d.app->exit(e) == 0 ? 0 : 2};
  } catch (const CLI::CallForVersion& e) {
    return {std::nullopt, d.app->exit(e) == 0 ? 0 : 2};
  } catch (const CLI::ParseError& e) {
    d.app->exit(e, std::cerr, std::cerr);
    return {std::nullopt, 2};
  }

  if (d.help->parsed()) return {std::nullopt, run_help(d, v)};
  if (d.dev->parsed()) return {Cli{Dev{v.dev_dir, take_port_value(v.dev_port)}}, 0};
  if (d.build->parsed()) return {Cli{Build{v.build_dir}}, 0};
  if (d.start->parsed()) return {Cli{Start{v.start_dir, take_port_value(v.start_port)}}, 0};
  return {Cli{Prerender{v.prerender_dir, v.prerender_out}}, 0};
}

Result<void> run(const Cli& cli) {
  struct Visitor {
    Result<void> operator()(const Dev& c) const {
      ZORUZE_TRY(auto root, commands::canonicalize(c.dir));
      return commands::dev(root, c.port);
    }
    Result<void> operator()(const Build& c) const { return commands::build(c.dir); }
    Result<void> operator()(const Start& c) const { return commands::start(c.dir, c.port); }
    Result<void> operator()(const Prerender& c) const {
      ZORUZE_TRY(auto root, commands::canonicalize(c.dir));
      return commands::prerender(root, output_dir(root, c.out));
    }
  };
  return std::visit(Visitor{}, cli.command);
}

int main_entry(int argc, char** argv) {
  Parsed parsed = parse(argc, argv);
  if (!parsed.cli) return parsed.exit_status;
  Result<void> result = run(*parsed.cli);
  std::fflush(stdout);
  std::cout.flush();
  if (result.ok()) return 0;
  const std::string report = result.error().report();
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  return 1;
}

}  // namespace zoruze::cli
