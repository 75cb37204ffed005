#include "zoruze_core.h"

#include "file_io.h"
#include "paths.h"
#include "text.h"
#include "transform.h"

namespace zoruze {

bool is_transformable(const std::filesystem::path& path) {
  auto ext = paths::extension(path);
  if (!ext) return false;
  return *ext == "ts" || *ext == "tsx" || *ext == "js" || *ext == "jsx" || *ext == "mjs";
}

ZoruzeCore::ZoruzeCore(std::filesystem::path root_dir) : root(std::move(root_dir)) {
  // The defines first: they read .env, .env.local and NODE_ENV, once for the engine's life.
  client_defines = env::load_client_defines(root);
  resolver = resolve::make_resolver();
}

Result<std::string> ZoruzeCore::load_module(const std::filesystem::path& path, Mode mode) const {
  auto source = file_io::read_utf8_file(path);
  if (!source.ok())
    return std::move(source).error().context("読み込み失敗: " + text::lossy_path_text(path));
  const std::uint64_t hash = cache::source_hash(*source);

  if (auto hit = module_cache.lookup(path, mode, hash)) return std::move(*hit);

  // No lock is held here: two threads may compile the same key; the later store wins.
  ZORUZE_TRY(std::string code,
             transform::transform_file(root, path, *source, mode, resolver, client_defines));
  module_cache.store(path, mode, CachedModule{code, hash});
  return code;
}

}  // namespace zoruze
