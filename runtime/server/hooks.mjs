// Module-customisation hooks (registered with `module.register`) through which the servers load
// the application's own modules.
//
// Development (`mode: "dev"`): an application module is named by its file URL with the query
// `zoruze-v=<version>`. Its code is not read from disk but fetched from the development server,
// compiled for server rendering:
//   GET http://127.0.0.1:<devPort>/__zoruze/ssr-module?path=<absolute path>&v=<version>
// Relative and absolute-path specifiers of such a module resolve to files (trying the source
// extensions and index files when the specifier names none) and carry the same version, so a
// new version re-imports the whole application graph while packages, resolved by Node from the
// application's node_modules, are loaded once.
//
// Production (`mode: "prod"`): the modules under dist/server are plain files, always loaded as
// ES modules; a relative specifier without extension tries ".js" and "/index.js".
//
// In both modes a module directly inside the islands directory is replaced by a small module
// that re-exports it with its default export wrapped by `island` (island.mjs), which marks the
// island in the rendered HTML. The wrapper imports the real module with the query `zoruze-raw`.

import { readFile, stat } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const VERSION_PARAM = "zoruze-v";
export const RAW_PARAM = "zoruze-raw";

const SOURCE_EXTENSIONS = ["tsx", "ts", "jsx", "js", "mjs"];
const ISLAND_MODULE_URL = new URL("./island.mjs", import.meta.url).href;

let config = { mode: "dev", root: process.cwd(), devPort: 0 };

export async function initialize(data) {
  config = { ...config, ...data };
}

function extensionOf(file) {
  const base = path.basename(file);
  const dot = base.lastIndexOf(".");
  return dot > 0 ? base.slice(dot + 1) : "";
}

function isTransformable(file) {
  return SOURCE_EXTENSIONS.includes(extensionOf(file));
}

function isPathSpecifier(specifier) {
  return specifier.startsWith("./") || specifier.startsWith("../") || specifier.startsWith("/") ||
    specifier === "." || specifier === "..";
}

function islandsDir() {
  return config.mode === "prod"
    ? path.join(config.root, "dist", "server", "islands")
    : path.join(config.root, "islands");
}

function serverDirUrl() {
  return pathToFileURL(path.join(config.root, "dist", "server")).href + "/";
}

function isAppUrl(url) {
  if (!url || !url.startsWith("file:")) return false;
  if (config.mode === "prod") return url.startsWith(serverDirUrl());
  return new URL(url).searchParams.has(VERSION_PARAM);
}

function withoutQuery(url) {
  const u = new URL(url);
  u.search = "";
  u.hash = "";
  return u.href;
}

async function isFile(file) {
  try {
    return (await stat(file)).isFile();
  } catch {
    return false;
  }
}

/** The file that a path specifier names: as written, with an extension added, or an index. */
async function probe(file, extensions) {
  if (await isFile(file)) return file;
  for (const ext of extensions) if (await isFile(`${file}.${ext}`)) return `${file}.${ext}`;
  // TypeScript sources are often imported under the name of their output, ./x.js for ./x.ts.
  if (file.endsWith(".js")) {
    const stem = file.slice(0, -3);
    for (const ext of ["ts", "tsx"]) if (await isFile(`${stem}.${ext}`)) return `${stem}.${ext}`;
  }
  for (const ext of extensions) {
    const index = path.join(file, `index.${ext}`);
    if (await isFile(index)) return index;
  }
  return null;
}

function notFound(specifier, parentURL) {
  const err = new Error(`Cannot find module '${specifier}' imported from ${fileURLToPath(parentURL)}`);
  err.code = "ERR_MODULE_NOT_FOUND";
  return err;
}

export async function resolve(specifier, context, nextResolve) {
  const parent = context.parentURL;
  if (specifier.startsWith("data:")) return nextResolve(specifier, context);

  if (config.mode === "dev") {
    if (isAppUrl(specifier)) return { url: specifier, format: "module", shortCircuit: true };
    if (!isAppUrl(parent)) return nextResolve(specifier, context);
    const cleanParent = withoutQuery(parent);
    if (isPathSpecifier(specifier)) {
      const target = fileURLToPath(new URL(specifier, cleanParent));
      const file = await probe(target, SOURCE_EXTENSIONS);
      if (!file) throw notFound(specifier, cleanParent);
      if (isTransformable(file)) {
        const url = pathToFileURL(file);
        url.searchParams.set(VERSION_PARAM, new URL(parent).searchParams.get(VERSION_PARAM));
        return { url: url.href, format: "module", shortCircuit: true };
      }
      // JSON and other files that the compiler does not take are left to Node.
      return nextResolve(pathToFileURL(file).href, { ...context, parentURL: cleanParent });
    }
    // Packages and built-ins resolve from the module's real location.
    return nextResolve(specifier, { ...context, parentURL: cleanParent });
  }

  // Production.
  try {
    return await nextResolve(specifier, context);
  } catch (err) {
    const retry = err && (err.code === "ERR_MODULE_NOT_FOUND" || err.code === "ERR_UNSUPPORTED_DIR_IMPORT");
    if (!retry || !isAppUrl(parent) || !isPathSpecifier(specifier)) throw err;
    const target = fileURLToPath(new URL(specifier, withoutQuery(parent)));
    const file = await probe(target, ["js"]);
    if (!file) throw err;
    return { url: pathToFileURL(file).href, format: "module", shortCircuit: true };
  }
}

function islandWrapper(url, file) {
  const raw = new URL(url);
  raw.searchParams.set(RAW_PARAM, "1");
  const base = path.basename(file);
  const name = base.slice(0, base.lastIndexOf("."));
  const devSrc = "/" + path.relative(config.root, file).split(path.sep).join("/");
  const rawText = JSON.stringify(raw.href);
  return [
    `import * as __zoruze_island from ${rawText};`,
    `import { island as __zoruze_mark } from ${JSON.stringify(ISLAND_MODULE_URL)};`,
    `export * from ${rawText};`,
    `export default __zoruze_mark(__zoruze_island.default, ${JSON.stringify(name)}, ${JSON.stringify(devSrc)});`,
    "",
  ].join("\n");
}

async function fetchServerModule(file, version) {
  const query = `path=${encodeURIComponent(file)}&v=${encodeURIComponent(version)}`;
  const url = `http://127.0.0.1:${config.devPort}/__zoruze/ssr-module?${query}`;
  let res;
  try {
    res = await fetch(url);
  } catch (err) {
    const cause = err && err.cause ? `: ${err.cause.message || err.cause}` : "";
    throw new Error(`cannot reach the development server for ${file} (${url})${cause}`);
  }
  const text = await res.text();
  if (!res.ok) {
    const err = new Error(`compiling ${file} failed (${res.status}):\n${text}`);
    // The loader's own frames say nothing about the failed compile.
    err.stack = `Error: ${err.message}`;
    throw err;
  }
  return text;
}

export async function load(url, context, nextLoad) {
  if (!isAppUrl(url)) return nextLoad(url, context);
  const u = new URL(url);
  const file = fileURLToPath(u);
  const island = path.dirname(file) === islandsDir() && isTransformable(file) && !u.searchParams.has(RAW_PARAM);
  if (island) return { format: "module", source: islandWrapper(url, file), shortCircuit: true };
  if (config.mode === "dev") {
    const source = await fetchServerModule(file, u.searchParams.get(VERSION_PARAM));
    return { format: "module", source, shortCircuit: true };
  }
  if (!isTransformable(file)) return nextLoad(url, context);
  return { format: "module", source: await readFile(file, "utf8"), shortCircuit: true };
}
