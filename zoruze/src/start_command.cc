// `zoruze start`: runs the built application with `node` and the runtime package's production
// server script, PORT set to the chosen port, on the main thread until the child ends.
#include <system_error>

#include "canonical.h"
#include "commands.h"
#include "process.h"
#include "text.h"

namespace zoruze::commands {

namespace fs = std::filesystem;

Result<void> start(const fs::path& dir, std::uint16_t port) {
  ZORUZE_TRY(fs::path root, canonicalize(dir));
  std::error_code ec;

  fs::path entry = root / "node_modules/@zoruze-dev/runtime/server/start.mjs";
  if (!fs::exists(entry, ec)) {
    return Error("@zoruze-dev/runtime が見つかりません: " + text::lossy_path_text(entry));
  }
  if (!fs::exists(root / "dist/client/manifest.json", ec)) {
    return Error("dist が未ビルドです。先に `zoruze build " + text::lossy_path_text(dir) +
                 "` を実行してください");
  }

  SpawnOptions options;
  options.program = "node";
  options.args = {entry.string()};
  options.cwd = root;
  options.env = {{"PORT", std::to_string(port)}};
  ZORUZE_TRY(Child child, Child::spawn(options));
  ZORUZE_TRY(ExitStatus status, child.wait());
  if (!status.success()) return Error("zoruze start が異常終了しました");
  return Ok{};
}

}  // namespace zoruze::commands
