/*
 * Implements the engine: the extension filter for compilable files, the per-root defines and
 * resolver made at construction, and module loading. load_module runs read_source, then cached
 * with the file's hash, then compile on a miss. compile writes into the shared ModuleCache, the
 * only state these const methods change.
 */
#include "zoruze_core.h"

#include "file_io.h"
#include "paths.h"
#include "text.h"
#include "transform.h"

namespace zoruze {

bool is_transformable(const std::filesystem::path& path) {
  auto ext = paths::extension(path);
  // A path with no extension, such as "Makefile", is not transformable. The compare is
  // case-sensitive, so "A.TS" is not either.
  if (!ext) return false;
  return *ext == "ts" || *ext == "tsx" || *ext == "js" || *ext == "jsx" || *ext == "mjs";
}

ZoruzeCore::ZoruzeCore(std::filesystem::path root_dir) : root(std::move(root_dir)) {
  // The defines first: they read .env, .env.local and NODE_ENV, once for the engine's life.
  client_defines = env::load_client_defines(root);
  resolver = resolve::make_resolver();
}

Result<ModuleSource> ZoruzeCore::read_source(const std::filesystem::path& path) const {
  auto source = file_io::read_utf8_file_hashed(path);
  // The read error keeps its cause and gains the path, so one_line shows both.
  if (!source.ok())
    return std::move(source).error().context("読み込み失敗: " + text::lossy_path_text(path));
  return source;
}

ModuleCode ZoruzeCore::cached(const std::filesystem::path& path, Mode mode,
                              std::uint64_t hash) const {
  return module_cache.lookup(path, mode, hash);
}

Result<ModuleCode> ZoruzeCore::compile(const std::filesystem::path& path, Mode mode,
                                       const ModuleSource& source,
                                       std::vector<std::filesystem::path>* resolved_imports) const {
  // No lock is held here: two threads may compile the same key; the later store wins.
  ZORUZE_TRY(std::string code,
             transform::transform_file(root, path, source.text, mode, resolver, client_defines,
                                       resolved_imports));
  // One heap copy of the code is shared by the cache entry and every caller that gets it back.
  auto shared = std::make_shared<const std::string>(std::move(code));
  module_cache.store(path, mode, CachedModule{shared, source.hash});
  return shared;
}

Result<ModuleCode> ZoruzeCore::load_module(const std::filesystem::path& path, Mode mode) const {
  ZORUZE_TRY(ModuleSource source, read_source(path));
  // An entry stored under a different hash than the file's current one counts as a miss and is
  // compiled again.
  if (ModuleCode hit = cached(path, mode, source.hash)) return hit;
  return compile(path, mode, source);
}

}  // namespace zoruze
