// A small stand-in for `zoruze dev`, enough to drive the runtime package's sidecar and browser
// runtime in a real browser before the compiler can: the application's files are written in
// their compiled form already, bare imports reach the browser through an import map that is
// added to every page, CSS files are answered as modules that inject a style element, pages
// are forwarded to the sidecar with the SSR version, and the HMR socket carries the messages
// that the test sends with `change`, `breakModule` and `dropSockets`.

import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { readFile, stat, writeFile } from "node:fs/promises";
import http from "node:http";
import path from "node:path";

const WS_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

function wsFrame(text) {
  const payload = Buffer.from(text, "utf8");
  const n = payload.length;
  let head;
  if (n < 126) head = Buffer.from([0x81, n]);
  else if (n < 65536) head = Buffer.from([0x81, 126, n >> 8, n & 255]);
  else {
    head = Buffer.alloc(10);
    head[0] = 0x81;
    head[1] = 127;
    head.writeBigUInt64BE(BigInt(n), 2);
  }
  return Buffer.concat([head, payload]);
}

function cssModule(id, css) {
  return [
    `const __css = ${JSON.stringify(css)};`,
    `const __id = ${JSON.stringify(id)};`,
    "let __el = document.querySelector('style[data-zoruze-css=' + JSON.stringify(__id) + ']');",
    "if (!__el) { __el = document.createElement('style'); __el.setAttribute('data-zoruze-css', __id); document.head.appendChild(__el); }",
    "__el.textContent = __css;",
    "",
  ].join("\n");
}

async function isFile(file) {
  try {
    return (await stat(file)).isFile();
  } catch {
    return false;
  }
}

/**
 * Starts the stand-in for the application at `root` (whose node_modules holds preact) with
 * the sidecar script `sidecar`. Resolves once the sidecar is ready.
 */
export async function startStandInDevServer({ root, sidecar, importMap }) {
  let version = 1;
  const sockets = new Set();
  const failures = new Map(); // absolute path → error message
  let sidecarPort = 0;
  const mapTag = `<script type="importmap">${JSON.stringify({ imports: importMap })}</script>`;

  function broadcast(text) {
    const frame = wsFrame(text);
    for (const s of sockets) s.write(frame);
  }

  async function proxy(req, res) {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const headers = { "x-zoruze-ssr-version": String(version) };
    for (const [k, v] of Object.entries(req.headers)) if (k !== "host") headers[k] = v;
    const up = http.request(
      { host: "127.0.0.1", port: sidecarPort, path: req.url, method: req.method, headers },
      async (upRes) => {
        const body = [];
        for await (const c of upRes) body.push(c);
        let buf = Buffer.concat(body);
        const outHeaders = { ...upRes.headers };
        delete outHeaders["content-length"];
        delete outHeaders["transfer-encoding"];
        if (String(upRes.headers["content-type"]).startsWith("text/html")) {
          buf = Buffer.from(buf.toString("utf8").replace("<head>", `<head>\n${mapTag}`));
        }
        outHeaders["content-length"] = buf.length;
        res.writeHead(upRes.statusCode, outHeaders);
        res.end(buf);
      },
    );
    up.on("error", (e) => {
      res.writeHead(502, { "content-type": "text/plain; charset=utf-8" });
      res.end(`SSRサイドカーへの接続に失敗: ${e.message}`);
    });
    up.end(Buffer.concat(chunks));
  }

  async function serveModule(res, file, forServer) {
    if (failures.has(file)) {
      const message = failures.get(file);
      broadcast(JSON.stringify({ type: "error", message }));
      res.writeHead(500, { "content-type": "text/plain; charset=utf-8" });
      res.end(message);
      return;
    }
    let text = await readFile(file, "utf8");
    if (file.endsWith(".css")) {
      text = cssModule(file, text);
    } else if (forServer) {
      text = text.replace(/^import\s+(["'])[^"']*\.css\1;?$/gm, 'import "data:text/javascript,";');
    }
    res.writeHead(200, { "content-type": "text/javascript; charset=utf-8", "cache-control": "no-cache" });
    res.end(text);
  }

  const server = http.createServer(async (req, res) => {
    try {
      const url = new URL(req.url, "http://127.0.0.1");
      if (url.pathname === "/__zoruze/ssr-module") {
        await serveModule(res, url.searchParams.get("path"), true);
        return;
      }
      if (req.method === "GET" && url.pathname !== "/") {
        const rel = url.pathname.replace(/^\/+/, "");
        if (!rel.split("/").includes("..")) {
          const file = rel.startsWith("@fs/") ? "/" + decodeURIComponent(rel.slice(4)) : path.join(root, rel);
          if (await isFile(file)) {
            await serveModule(res, file, false);
            return;
          }
        }
      }
      await proxy(req, res);
    } catch (e) {
      res.writeHead(500, { "content-type": "text/plain; charset=utf-8" });
      res.end(String(e));
    }
  });

  server.on("upgrade", (req, socket) => {
    const key = req.headers["sec-websocket-key"];
    if (!req.url.startsWith("/__zoruze/hmr") || !key) {
      socket.destroy();
      return;
    }
    const accept = createHash("sha1").update(key + WS_GUID).digest("base64");
    socket.write(
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
        `Sec-WebSocket-Accept: ${accept}\r\n\r\n`,
    );
    sockets.add(socket);
    // Incoming frames are ignored but for a Close frame, which ends the connection.
    socket.on("data", (d) => {
      if ((d[0] & 0x0f) === 0x8) socket.end();
    });
    socket.on("error", () => {});
    socket.on("close", () => sockets.delete(socket));
  });

  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = server.address().port;

  const child = spawn(process.execPath, [sidecar], {
    cwd: root,
    env: { ...process.env, ZORUZE_DEV_PORT: String(port) },
    stdio: ["ignore", "pipe", "inherit"],
  });
  let out = "";
  sidecarPort = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`sidecar not ready: ${out}`)), 10_000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = /^ZORUZE_SIDECAR_READY (\d+)$/m.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    child.on("exit", (code) => reject(new Error(`sidecar exited with ${code}`)));
  });

  const notify = (rels) => {
    version += 1;
    const update = rels.every((r) => `/${r}`.includes("/islands/"));
    broadcast(update ? '{"type":"update"}' : '{"type":"reload"}');
  };

  return {
    port,
    url: `http://127.0.0.1:${port}`,
    socketCount: () => sockets.size,
    /** Writes a file and sends what the watcher would: update for islands, else reload. */
    async change(rel, text) {
      const file = path.join(root, rel);
      failures.delete(file);
      await writeFile(file, text);
      notify([rel]);
    },
    /** Makes the module fail to compile with `message`, as a syntax error would. */
    breakModule(rel, message) {
      failures.set(path.join(root, rel), message);
      notify([rel]);
    },
    /** Closes every HMR socket, as a restarted server would. */
    dropSockets() {
      for (const s of sockets) s.destroy();
    },
    async close() {
      child.kill("SIGKILL");
      for (const s of sockets) s.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
