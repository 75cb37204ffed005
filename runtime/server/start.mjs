// The production server, started by `zoruze start` (PORT from its option) and by
// `zoruze prerender` (PORT=0: a free port), in the application root. It renders the routes
// built under dist/server/routes, serves dist/client under /_zoruze/ with long-lived caching,
// takes the runtime and island file names from dist/client/manifest.json, announces itself with
// "ZORUZE_START_READY <port>" once it listens on 127.0.0.1 (or HOST, when set), and ends with
// status 0 on SIGTERM or SIGINT.

import { readFileSync } from "node:fs";
import { readFile, stat } from "node:fs/promises";
import http from "node:http";
import { register } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { createApp } from "./app.mjs";
import { exitWithParent } from "./orphan.mjs";
import { assetFile } from "./paths.mjs";
import { setIslandSource } from "./island.mjs";
import { BUILT_EXTENSIONS } from "./routes.mjs";

const ASSET_PREFIX = "/_zoruze/";
const IMMUTABLE = "public, max-age=31536000, immutable";
const CONTENT_TYPES = {
  js: "text/javascript; charset=utf-8",
  mjs: "text/javascript; charset=utf-8",
  json: "application/json; charset=utf-8",
  css: "text/css; charset=utf-8",
  map: "application/json; charset=utf-8",
  html: "text/html; charset=utf-8",
  txt: "text/plain; charset=utf-8",
  svg: "image/svg+xml",
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  ico: "image/x-icon",
  woff: "font/woff",
  woff2: "font/woff2",
  wasm: "application/wasm",
};

function fail(message) {
  process.stderr.write(`[zoruze-runtime] ${message}\n`);
  process.exit(1);
}

const root = process.cwd();
const clientDir = path.join(root, "dist", "client");
const portText = process.env.PORT ?? "";
const port = portText === "" ? 3000 : Number(portText);
if (!/^\d+$/.test(portText || "3000") || port > 65535) fail(`PORT is not a port number: ${portText}`);
const host = process.env.HOST || "127.0.0.1";

let manifest;
try {
  manifest = JSON.parse(readFileSync(path.join(clientDir, "manifest.json"), "utf8"));
} catch (err) {
  fail(`cannot read dist/client/manifest.json (run \`zoruze build\` first): ${err.message}`);
}
const islandFiles = manifest && typeof manifest.islands === "object" && manifest.islands ? manifest.islands : {};
setIslandSource((name) => (typeof islandFiles[name] === "string" ? ASSET_PREFIX + islandFiles[name] : null));

register("./hooks.mjs", import.meta.url, { data: { mode: "prod", root } });
exitWithParent();

const app = createApp({
  routesDir: path.join(root, "dist", "server", "routes"),
  extensions: BUILT_EXTENSIONS,
  importModule: (file) => import(pathToFileURL(file).href),
  cacheRoutes: "once",
  runtimeSrc: typeof manifest.runtime === "string" ? ASSET_PREFIX + manifest.runtime : null,
  alwaysRuntime: false,
  showErrors: false,
});

async function serveAsset(req, res, pathname) {
  const method = req.method ?? "GET";
  if (method !== "GET" && method !== "HEAD") {
    res.writeHead(405, { allow: "GET, HEAD", "content-type": "text/plain; charset=utf-8" });
    res.end("method not allowed");
    return;
  }
  const file = assetFile(clientDir, ASSET_PREFIX, pathname);
  let body = null;
  if (file) {
    try {
      if ((await stat(file)).isFile()) body = await readFile(file);
    } catch {
      body = null;
    }
  }
  if (!body) {
    res.writeHead(404, { "content-type": "text/plain; charset=utf-8" });
    res.end(method === "HEAD" ? undefined : "not found");
    return;
  }
  const ext = path.extname(file).slice(1).toLowerCase();
  res.writeHead(200, {
    "content-type": CONTENT_TYPES[ext] ?? "application/octet-stream",
    "content-length": body.length,
    "cache-control": IMMUTABLE,
  });
  res.end(method === "HEAD" ? undefined : body);
}

const server = http.createServer((req, res) => {
  const pathname = (req.url ?? "/").split("?")[0];
  if (pathname.startsWith(ASSET_PREFIX)) {
    serveAsset(req, res, pathname).catch(() => {
      if (!res.headersSent) res.writeHead(500);
      res.end();
    });
    return;
  }
  app(req, res);
});

function stop() {
  server.close();
  server.closeAllConnections();
  process.exit(0);
}
process.on("SIGTERM", stop);
process.on("SIGINT", stop);

server.on("error", (err) => fail(`cannot listen on ${host}:${port}: ${err.message}`));
server.listen(port, host, () => {
  process.stdout.write(`ZORUZE_START_READY ${server.address().port}\n`);
});
