// The request handler shared by the development sidecar and the production server: maps a
// request to a route module, renders pages into HTML documents and runs API handlers.
//
// Page modules (everything under routes/ but routes/api/):
//   export default function Page({ params, url, data }) { ... }   rendered on GET and HEAD
//   export const title = "...";  or  export function title({ params, url, data }) { ... }
//   export async function load({ params, url, request }) { ... }  its result is the `data` prop
// API modules (routes/api/**): one exported function per method, `GET`, `POST`, `PUT`, ...,
// or a default export that takes every method. Each is called as handler(request, { params })
// with a web `Request` and must return (or resolve to) a web `Response`. HEAD falls back to GET.
// A method with no handler is answered 405 with an Allow header.

import path from "node:path";
import { errorDocument, errorText, renderPage } from "./render.mjs";
import { matchRoute, scanRoutes, SOURCE_EXTENSIONS } from "./routes.mjs";

const METHODS = ["GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"];

/** The SSR version of a request: the leading digits of `x-zoruze-ssr-version`, else "0". */
export function requestVersion(headers) {
  const raw = headers["x-zoruze-ssr-version"];
  const text = Array.isArray(raw) ? raw[0] : raw;
  const m = /^\s*(\d+)/.exec(text ?? "");
  return m ? m[1] : "0";
}

/**
 * The URL of a request. The path is taken as sent ("//about" stays a path, not a host), under
 * the origin that the Host header names when it is usable.
 */
export function requestUrl(req) {
  const target = req.url || "/";
  if (!target.startsWith("/")) {
    try {
      return new URL(target);
    } catch {
      // not an absolute URL either: read it as a path below
    }
  }
  const path = target.startsWith("/") ? target : "/" + target;
  const origins = req.headers.host ? [`http://${req.headers.host}`, "http://127.0.0.1"] : ["http://127.0.0.1"];
  for (const origin of origins) {
    try {
      const base = new URL(origin + "/");
      const url = new URL(base.origin + path);
      if (url.origin === base.origin) return url;
    } catch {
      // try the next origin
    }
  }
  return new URL("http://127.0.0.1/");
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

/** A web Request for a Node request, its body read whole. */
export async function toWebRequest(req, url) {
  const headers = new Headers();
  for (const [name, value] of Object.entries(req.headers)) {
    if (Array.isArray(value)) for (const v of value) headers.append(name, v);
    else if (value !== undefined) headers.set(name, value);
  }
  const method = req.method ?? "GET";
  const hasBody = method !== "GET" && method !== "HEAD";
  const body = hasBody ? await readBody(req) : undefined;
  return new Request(url, { method, headers, body: hasBody && body.length ? body : undefined });
}

/** Writes a web Response to a Node response. */
export async function sendWebResponse(res, response, method) {
  const body = Buffer.from(await response.arrayBuffer());
  res.statusCode = response.status;
  for (const [name, value] of response.headers) {
    if (name !== "set-cookie" && name !== "content-length" && name !== "transfer-encoding") res.setHeader(name, value);
  }
  const cookies = response.headers.getSetCookie();
  if (cookies.length) res.setHeader("set-cookie", cookies);
  res.setHeader("content-length", body.length);
  res.end(method === "HEAD" ? undefined : body);
}

function sendHtml(res, status, html, method, extraHeaders = {}) {
  const body = Buffer.from(html, "utf8");
  res.writeHead(status, {
    "content-type": "text/html; charset=utf-8",
    "content-length": body.length,
    ...extraHeaders,
  });
  res.end(method === "HEAD" ? undefined : body);
}

/**
 * Makes the request handler `(req, res) => Promise<void>`.
 * - `routesDir`: absolute path of the routes directory;
 * - `extensions`: extensions of route modules;
 * - `importModule(file, version)`: loads a route module by absolute path;
 * - `cacheRoutes`: "version" to rescan the directory when the SSR version changes (development),
 *   "once" to scan it once (production);
 * - `runtimeSrc`, `hmrPath`, `alwaysRuntime`: what the documents load (see render.mjs);
 * - `showErrors`: put the error text into 500 pages (development) or not (production);
 * - `headers`: extra headers of every page;
 * - `logError(line)`: writes one error report.
 */
export function createApp(options) {
  const {
    routesDir,
    extensions = SOURCE_EXTENSIONS,
    importModule,
    cacheRoutes = "version",
    runtimeSrc = null,
    hmrPath = null,
    alwaysRuntime = false,
    showErrors = true,
    headers: pageHeaders = {},
    logError = (line) => process.stderr.write(line + "\n"),
  } = options;

  let cached = null; // { version, table }
  async function routesFor(version) {
    if (cached && (cacheRoutes === "once" || cached.version === version)) return cached.table;
    const table = await scanRoutes(routesDir, extensions);
    cached = { version, table };
    return table;
  }

  // Error pages load the runtime too, so that in development the next change reloads them.
  const docOptions = { runtimeSrc: alwaysRuntime ? runtimeSrc : null, hmrPath };

  async function handlePage(req, res, url, mod, match) {
    const method = req.method ?? "GET";
    if (method !== "GET" && method !== "HEAD") {
      sendHtml(res, 405, errorDocument(405, "Method Not Allowed", "", docOptions), method, {
        allow: "GET, HEAD",
        ...pageHeaders,
      });
      return;
    }
    const Page = mod.default;
    if (typeof Page !== "function") {
      throw new Error(`routes/${match.route.file} has no default export to render as a page`);
    }
    const data =
      typeof mod.load === "function"
        ? await mod.load({ params: match.params, url, request: await toWebRequest(req, url) })
        : undefined;
    const props = { params: match.params, url: url.href, data };
    const title = typeof mod.title === "function" ? mod.title(props) : mod.title ?? "";
    const { html } = renderPage(Page, props, { title, runtimeSrc, hmrPath, alwaysRuntime });
    sendHtml(res, 200, html, method, pageHeaders);
  }

  async function handleApi(req, res, url, mod, match) {
    const method = req.method ?? "GET";
    let handler = mod[method];
    if (typeof handler !== "function" && method === "HEAD") handler = mod.GET;
    if (typeof handler !== "function") handler = mod.default;
    if (typeof handler !== "function") {
      const allow = METHODS.filter((m) => typeof mod[m] === "function" || (m === "HEAD" && typeof mod.GET === "function"));
      res.writeHead(405, { allow: allow.join(", "), "content-type": "text/plain; charset=utf-8" });
      res.end(method === "HEAD" ? undefined : "method not allowed");
      return;
    }
    const request = await toWebRequest(req, url);
    const response = await handler(request, { params: match.params });
    if (!(response instanceof Response)) {
      throw new Error(`routes/${match.route.file}: the ${method} handler did not return a Response`);
    }
    await sendWebResponse(res, response, method);
  }

  async function handle(req, res) {
    const method = req.method ?? "GET";
    const url = requestUrl(req);
    try {
      const version = requestVersion(req.headers);
      const match = matchRoute(await routesFor(version), url.pathname);
      if (!match) {
        sendHtml(res, 404, errorDocument(404, "Not Found", "", docOptions), method, pageHeaders);
        return;
      }
      const mod = await importModule(path.join(routesDir, match.route.file), version);
      if (match.route.kind === "api") await handleApi(req, res, url, mod, match);
      else await handlePage(req, res, url, mod, match);
    } catch (err) {
      const text = errorText(err);
      logError(`[zoruze-runtime] ${method} ${url.pathname} failed: ${text}`);
      if (res.headersSent) {
        res.destroy();
        return;
      }
      const detail = showErrors ? text : "";
      sendHtml(res, 500, errorDocument(500, "Internal Server Error", detail, docOptions), method, pageHeaders);
    }
  }

  // Whatever fails while answering ends that one connection, never the process.
  return (req, res) =>
    handle(req, res).catch((err) => {
      logError(`[zoruze-runtime] ${req.method} ${req.url} failed: ${errorText(err)}`);
      res.destroy();
    });
}
