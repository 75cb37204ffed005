#include "dev/warm_up.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "env.h"
#include "resolve.h"
#include "transform.h"

namespace zoruze::dev {
namespace {

// Every construct a typical component file has, so the parser, the TypeScript and JSX
// transforms, the defines and the printer all run.
constexpr std::string_view warm_up_source = R"(import type { Props } from './types';
import { h, Fragment } from 'preact';
import * as api from '../lib/api';
export interface CardProps { title: string; count?: number; tags: readonly string[] }
type Mapper<T> = (value: T, index: number) => string;
enum Tone { Plain = 1, Loud }
export abstract class Base<T> implements Iterable<T> {
  #items: T[] = [];
  static created = 0;
  constructor(private readonly name: string, public tone: Tone = Tone.Plain) { Base.created++; }
  get size(): number { return this.#items.length; }
  *[Symbol.iterator]() { yield* this.#items; }
  abstract render(): unknown;
}
export function Card({ title, count = 0, tags }: CardProps, ...rest: any[]) {
  const label = `${title} (${count})` as const;
  const map: Mapper<string> = (tag, i) => tag.trim() + i;
  let found = /^[a-z]+$/i.test(label) ? tags?.[0] ?? null : (rest as any[]).at(-1);
  for (const [key, value] of Object.entries({ a: 1, ...rest })) { if (key in api) continue; found = value!; }
  if (import.meta.env.DEV) console.debug(label, found);
  return (
    <section class="card" data-count={count} {...rest}>
      <h2>{label}</h2>
      <>{tags.map((tag, i) => <span key={tag}>{map(tag, i)}&nbsp;</span>)}</>
      {count > 0 && <p>{count === 1 ? 'one' : 'many'}</p>}
    </section>
  );
}
export default async function load(id: string): Promise<Props | undefined> {
  try { const mod = await import('./lazy'); return mod.get(id); } catch (error) { throw new Error(String(error)); }
}
)";

constexpr std::string_view warm_up_manifest = R"({
  "name": "warm-up", "version": "1.0.0", "type": "module", "main": "dist/index.js",
  "module": "dist/index.mjs", "exports": { ".": { "types": "./index.d.ts",
  "import": "./dist/index.mjs", "require": "./dist/index.js" },
  "./jsx-runtime": { "import": "./jsx-runtime/dist/jsxRuntime.mjs" }, "./package.json": "./package.json" }
})";

namespace fs = std::filesystem;

// The warm-up package's manifest at the size of a real one (a few KiB, dozens of subpaths, each
// with its conditions): a first parse of that size grows the heap, which a small one did not.
std::string sized_manifest() {
  std::string out = std::string(warm_up_manifest.substr(0, warm_up_manifest.rfind('}')));
  out += R"(, "files": [)";
  for (int i = 0; i < 40; ++i) {
    out += (i ? ", " : "") + std::string("\"sub") + std::to_string(i) + "/dist\"";
  }
  out += R"(], "scripts": {)";
  for (int i = 0; i < 40; ++i) {
    std::string n = std::to_string(i);
    out += (i ? ", " : "") + std::string("\"task:") + n + "\": \"node scripts/task.js --step " + n +
           " && echo done\"";
  }
  out += R"(}, "devDependencies": {)";
  for (int i = 0; i < 40; ++i) {
    out += (i ? ", " : "") + std::string("\"dependency-") + std::to_string(i) + "\": \"^1." +
           std::to_string(i) + ".0\"";
  }
  out += R"(}, "sideEffects": false, "size": 4096, "nested": { "a": [1, 2.5, true, null] } })";
  return out;
}

bool write_file(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A throwaway application with a package that the module imports through its manifest's
// exports, in a fresh directory under the temporary directory; empty when it cannot be made.
fs::path make_warm_up_app() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zoruze-warm-up-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) return {};
  fs::path root = templ;
  bool made = write_file(root / "package.json", R"({ "name": "app", "type": "module" })") &&
              write_file(root / "node_modules/preact/package.json", sized_manifest()) &&
              write_file(root / "node_modules/preact/dist/index.mjs", "export const h = 1;\n") &&
              write_file(root / "node_modules/preact/jsx-runtime/dist/jsxRuntime.mjs",
                         "export const jsx = 1, jsxs = 1, Fragment = 1;\n") &&
              write_file(root / "lib/api.ts", "export const get = (id: string) => id;\n");
  if (!made) {
    std::error_code ec;
    fs::remove_all(root, ec);
    return {};
  }
  return root;
}

}  // namespace

bool warm_up_compiler() {
  const ClientDefines defines = {{"import.meta.env.MODE", "\"development\""},
                                 {"import.meta.env.DEV", "true"},
                                 {"import.meta.env.PROD", "false"}};
  const resolve::Resolver resolver = resolve::make_resolver();
  auto manifest = nlohmann::ordered_json::parse(warm_up_manifest, nullptr, false);
  fs::path root = make_warm_up_app();
  if (root.empty()) {
    // Server mode keeps the specifiers as they are, so the resolver is never asked.
    (void)transform::transform_file("/", "/zoruze-warm-up.tsx", warm_up_source, Mode::Server,
                                    resolver, defines);
    return false;
  }
  // A browser compile: the resolver finds the package, reads its manifest, follows its exports
  // and takes the real path of every file, as the application's first imports will.
  Result<std::string> compiled = transform::transform_file(
      root, root / "src/warm-up.tsx", warm_up_source, Mode::Client, resolver, defines);
  std::error_code ec;
  fs::remove_all(root, ec);
  const bool resolved =
      compiled.ok() &&
      compiled->find("\"/node_modules/preact/jsx-runtime/dist/jsxRuntime.mjs\"") != std::string::npos &&
      compiled->find("\"/lib/api.ts\"") != std::string::npos;
  return resolved && !manifest.is_discarded();
}

}  // namespace zoruze::dev
