// Many threads compiling through one engine while the files change under them. Run in a
// ThreadSanitizer build (-DZORUZE_SANITIZE=thread) to check the cache and the compile for data
// races; in every build it checks that no thread ever sees a text that is not the compile of
// some version of its file, and that the last version wins once the writers stop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "zoruze_core.h"

namespace zoruze {
namespace {

namespace fs = std::filesystem;
using zoruze::testing::TempDir;

// Written to a side file and renamed into place, so a reader sees one whole version.
void write_version(const fs::path& file, int version) {
  fs::path tmp = file;
  tmp += ".tmp";
  std::ofstream(tmp, std::ios::binary)
      << "import { h, type T } from './h';\nenum Kind { A, B }\nexport const v: number = "
      << version << ";\nexport const k = [Kind.A, Kind.B].map((x: T) => h(x));\n";
  fs::rename(tmp, file);
}

int version_in(const std::string& code) {
  static const std::regex re("export const v = (\\d+);");
  std::smatch m;
  if (!std::regex_search(code, m, re)) return -1;
  return std::stoi(m[1]);
}

TEST(LoadModule, ConcurrentCompilesWhileFilesChange) {
  TempDir dir;
  const std::vector<fs::path> files = {dir.path() / "a.ts", dir.path() / "b.ts", dir.path() / "c.ts"};
  for (const fs::path& f : files) write_version(f, 0);
  std::ofstream(dir.path() / "h.ts") << "export type T = number;\nexport const h = (x: T) => x;\n";
  ZoruzeCore core(dir.path());

  constexpr int changing = 2;  // a.ts and b.ts change; c.ts stays at version 0
  constexpr int readers = 8;
  constexpr int loads_per_reader = 150;
  std::atomic<int> latest[changing] = {0, 0};
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, failures{0};

  std::thread writer([&] {
    for (int v = 1; !stop.load(); ++v) {
      for (int i = 0; i < changing; ++i) {
        write_version(files[i], v);
        latest[i].store(v);
      }
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < readers; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < loads_per_reader; ++n) {
        // half the threads hammer one file, the others spread over all three
        std::size_t which = t % 2 == 0 ? 0 : static_cast<std::size_t>(n % 3);
        Mode mode = n % 2 == 0 ? Mode::Client : Mode::Server;
        int newest_before = which < changing ? latest[which].load() : 0;
        Result<ModuleCode> r = core.load_module(files[which], mode);
        if (!r.ok()) {
          failures++;
          continue;
        }
        int v = version_in(**r);
        // the text read can be no older than what was in place before the call began
        int newest_after = which < changing ? latest[which].load() + 1 : 0;
        if (v < newest_before || v > newest_after) bad++;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  stop = true;
  writer.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(bad.load(), 0);
  for (int i = 0; i < changing; ++i) {
    for (Mode mode : {Mode::Client, Mode::Server}) {
      Result<ModuleCode> r = core.load_module(files[i], mode);
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(version_in(**r), latest[i].load());
    }
  }
  Result<ModuleCode> stable = core.load_module(files[2], Mode::Server);
  ASSERT_TRUE(stable.ok());
  EXPECT_EQ(version_in(**stable), 0);
}

}  // namespace
}  // namespace zoruze
