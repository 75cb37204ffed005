// Helpers of the package's tests: temporary application trees, child servers that announce
// their port, and a stand-in for the development server's module endpoint.

import { spawn } from "node:child_process";
import { mkdtemp, mkdir, rm, symlink, writeFile, readFile } from "node:fs/promises";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const RUNTIME_DIR = fileURLToPath(new URL("..", import.meta.url));
export const WAIT_MS = 10_000;

/** Makes a temporary application root with the given files and the runtime's node_modules. */
export async function makeApp(files) {
  const root = await mkdtemp(path.join(os.tmpdir(), "zoruze-runtime-"));
  await writeFiles(root, files);
  await symlink(path.join(RUNTIME_DIR, "node_modules"), path.join(root, "node_modules"), "dir");
  return root;
}

export async function writeFiles(root, files) {
  for (const [rel, text] of Object.entries(files)) {
    const file = path.join(root, rel);
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, text);
  }
}

export function removeApp(root) {
  return rm(root, { recursive: true, force: true });
}

/**
 * Starts `node <script>` in `cwd` and waits (bounded) for the line "<prefix> <port>".
 * Resolves to { child, port, stdout(), stderr(), exited } where `exited` resolves to the exit
 * code (or the signal name).
 */
export function startServer(script, { cwd, env = {}, prefix }) {
  const child = spawn(process.execPath, [script], {
    cwd,
    env: { ...process.env, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve(code ?? signal)));
  child.stderr.on("data", (d) => (err += d));
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`no readiness line within ${WAIT_MS} ms; stdout: ${out}; stderr: ${err}`));
    }, WAIT_MS);
    child.stdout.on("data", (d) => {
      out += d;
      const m = new RegExp(`^${prefix} (\\d+)$`, "m").exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    exited.then((code) => {
      clearTimeout(timer);
      reject(new Error(`exited with ${code} before its readiness line; stderr: ${err}`));
    });
  });
  return ready.then((port) => ({ child, port, exited, stdout: () => out, stderr: () => err }));
}

/** Waits for a promise for at most `ms`. */
export function within(promise, ms = WAIT_MS, what = "operation") {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

/** fetch with a bounded wait. */
export function get(port, pathAndQuery, init = {}) {
  return fetch(`http://127.0.0.1:${port}${pathAndQuery}`, {
    redirect: "manual",
    ...init,
    signal: AbortSignal.timeout(WAIT_MS),
  });
}

/** A raw GET whose path is sent exactly as given (fetch would normalise dot segments). */
export function rawGet(port, rawPath) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, path: rawPath, method: "GET", timeout: WAIT_MS }, (res) => {
      let body = "";
      res.on("data", (d) => (body += d));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on("timeout", () => req.destroy(new Error("timed out")));
    req.on("error", reject);
    req.end();
  });
}

/**
 * A stand-in for the development server's /__zoruze/ssr-module endpoint: answers the file's
 * text as it is on disk (the tests write modules already in their compiled form), or 500 with
 * the text given in `failures` for that path. Records every query.
 */
export async function startModuleServer() {
  const requests = [];
  const failures = new Map();
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    if (url.pathname !== "/__zoruze/ssr-module") {
      res.writeHead(404).end("not found");
      return;
    }
    const file = url.searchParams.get("path");
    requests.push({ path: file, v: url.searchParams.get("v") });
    if (failures.has(file)) {
      res.writeHead(500, { "content-type": "text/plain; charset=utf-8" }).end(failures.get(file));
      return;
    }
    try {
      const text = await readFile(file, "utf8");
      res.writeHead(200, { "content-type": "text/javascript; charset=utf-8" }).end(text);
    } catch (err) {
      res.writeHead(500, { "content-type": "text/plain; charset=utf-8" }).end(`読み込み失敗: ${file}: ${err.message}`);
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    port: server.address().port,
    requests,
    failures,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
