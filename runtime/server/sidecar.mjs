// The development server-rendering process, started by `zoruze dev` in the application root
// with ZORUZE_DEV_PORT set to the development server's port. It serves HTTP on 127.0.0.1 on a
// port of the system's choosing, announces it with the line "ZORUZE_SIDECAR_READY <port>", and
// renders the routes under ./routes with the application's modules fetched, compiled, from the
// development server (hooks.mjs). Every page loads the browser runtime from its development URL
// and tells it where the HMR socket is.

import http from "node:http";
import { register } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createApp } from "./app.mjs";
import { exitWithParent } from "./orphan.mjs";
import { VERSION_PARAM } from "./hooks.mjs";
import { devUrl } from "./paths.mjs";

const root = process.cwd();
const devPort = Number.parseInt(process.env.ZORUZE_DEV_PORT ?? "", 10);
if (!Number.isInteger(devPort) || devPort < 0 || devPort > 65535) {
  process.stderr.write("[zoruze-runtime] ZORUZE_DEV_PORT must name the development server's port\n");
  process.exit(1);
}

exitWithParent();

const runtimeFile = fileURLToPath(new URL("../client/islands.js", import.meta.url));

const app = createApp({
  routesDir: path.join(root, "routes"),
  importModule(file, version) {
    const url = pathToFileURL(file);
    url.searchParams.set(VERSION_PARAM, version);
    return import(url.href);
  },
  cacheRoutes: "version",
  runtimeSrc: devUrl(root, runtimeFile),
  hmrPath: "/__zoruze/hmr",
  alwaysRuntime: true,
  showErrors: true,
  headers: { "cache-control": "no-cache" },
});

const server = http.createServer((req, res) => {
  app(req, res);
});
// The hooks take about as long to start as Node itself (they run on a thread of their own), and
// no module is loaded through them before the first request: they are registered right after
// the readiness line, so the development server starts meanwhile. Registering blocks this
// thread until the hooks run, so no request is answered before that; connections made
// meanwhile wait in the listen queue. (Writes to a pipe are synchronous: the line is out first.)
server.listen(0, "127.0.0.1", () => {
  process.stdout.write(`ZORUZE_SIDECAR_READY ${server.address().port}\n`);
  register("./hooks.mjs", import.meta.url, { data: { mode: "dev", root, devPort } });
});
