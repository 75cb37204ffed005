// The production server against a hand-made build output: dist/server holds plain ES modules
// whose relative imports name the built .js files, dist/client the hashed browser files and
// the manifest.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { RUNTIME_DIR, get, makeApp, rawGet, removeApp, startServer, within } from "../test-support/helpers.mjs";

const START = path.join(RUNTIME_DIR, "server", "start.mjs");

const COUNTER_JS = `import{h as e}from"./preact.11111111.js";export default function(){return e("button",null,"0")}\n`;

const DIST = {
  // No "type": "module": the built modules are ES modules all the same.
  "package.json": `{ "name": "built-app", "private": true }\n`,
  "dist/server/routes/index.js": `
import { jsx as _jsx, jsxs as _jsxs } from "preact/jsx-runtime";
import "data:text/javascript,";
import Counter from "../islands/Counter.js";
import { shout } from "../lib/shout";
export const title = "Built";
export default function Home() {
  return _jsxs("main", { children: [_jsx("h1", { children: shout("production") }), _jsx(Counter, { start: 2 })] });
}
`,
  "dist/server/routes/about.js": `
import { h } from "preact";
export default () => h("p", null, "static about");
`,
  "dist/server/routes/blog/[slug].js": `
import { h } from "preact";
export default ({ params }) => h("article", null, "post " + params.slug);
`,
  "dist/server/routes/api/hello.js": `export const GET = () => Response.json({ hello: "prod" });\n`,
  "dist/server/routes/fails.js": `export default function Fails() { throw new Error("secret detail"); }\n`,
  "dist/server/islands/Counter.js": `
import { jsxs as _jsxs } from "preact/jsx-runtime";
import { useState } from "preact/hooks";
export default function Counter({ start }) {
  const [n] = useState(start);
  return _jsxs("button", { children: ["count ", n] });
}
`,
  "dist/server/lib/shout/index.js": `export const shout = (s) => s.toUpperCase() + "!";\n`,
  "dist/client/manifest.json": `{\n  "runtime": "islands.0a1b2c3d.js",\n  "islands": {\n    "Counter": "Counter.deadbeef.js"\n  }\n}\n`,
  "dist/client/islands.0a1b2c3d.js": `import"./preact.11111111.js";\n`,
  "dist/client/Counter.deadbeef.js": COUNTER_JS,
  "dist/client/preact.11111111.js": `export const h = () => null;\n`,
  "dist/client/sub/logo.svg": `<svg xmlns="http://www.w3.org/2000/svg"/>`,
  "secret.txt": "not an asset",
};

describe("production server", () => {
  let root;
  let server;

  before(async () => {
    root = await makeApp(DIST);
    server = await startServer(START, { cwd: root, env: { PORT: "0" }, prefix: "ZORUZE_START_READY" });
  });

  after(async () => {
    server?.child.kill("SIGKILL");
    await removeApp(root);
  });

  test("listens on a free port for PORT=0 and announces it", () => {
    assert.match(server.stdout(), /^ZORUZE_START_READY \d+\n$/);
    assert.ok(server.port > 0);
  });

  test("renders routes with islands loaded from the manifest's files", async () => {
    const res = await get(server.port, "/");
    assert.equal(res.status, 200);
    const html = await res.text();
    assert.match(html, /<title>Built<\/title>/);
    assert.match(html, /<h1>PRODUCTION!<\/h1>/);
    assert.match(html, /<zoruze-island data-name="Counter" data-src="\/_zoruze\/Counter.deadbeef.js" data-props="{&quot;start&quot;:2}"[^>]*><button>count 2<\/button><\/zoruze-island>/);
    assert.match(html, /<script type="module" src="\/_zoruze\/islands.0a1b2c3d.js"><\/script>/);
    assert.doesNotMatch(html, /zoruze-hmr/, "no HMR in production");
  });

  test("pages without islands load no runtime", async () => {
    const html = await (await get(server.port, "/about")).text();
    assert.match(html, /static about/);
    assert.doesNotMatch(html, /<script/);
    assert.match(await (await get(server.port, "/blog/first")).text(), /post first/);
  });

  test("serves dist/client under /_zoruze/ with long-lived caching", async () => {
    const res = await get(server.port, "/_zoruze/Counter.deadbeef.js");
    assert.equal(res.status, 200);
    assert.equal(res.headers.get("cache-control"), "public, max-age=31536000, immutable");
    assert.equal(res.headers.get("content-type"), "text/javascript; charset=utf-8");
    assert.equal(await res.text(), COUNTER_JS);
    const svg = await get(server.port, "/_zoruze/sub/logo.svg");
    assert.equal(svg.status, 200);
    assert.equal(svg.headers.get("content-type"), "image/svg+xml");
  });

  test("refuses asset paths outside dist/client and unknown pages", async () => {
    for (const p of ["/_zoruze/../../secret.txt", "/_zoruze/%2e%2e/%2e%2e/secret.txt", "/_zoruze/..%2f..%2fsecret.txt", "/_zoruze/missing.js", "/_zoruze/", "/_zoruze/sub"]) {
      const res = await rawGet(server.port, p);
      assert.equal(res.status, 404, p);
      assert.ok(!res.body.includes("not an asset"), p);
    }
    const page = await get(server.port, "/nowhere");
    assert.equal(page.status, 404);
    assert.match(await page.text(), /404 Not Found/);
  });

  test("runs API routes", async () => {
    assert.deepEqual(await (await get(server.port, "/api/hello")).json(), { hello: "prod" });
  });

  test("a failing page answers 500 without the error's text, which goes to standard error", async () => {
    const res = await get(server.port, "/fails");
    assert.equal(res.status, 500);
    assert.doesNotMatch(await res.text(), /secret detail/);
    await within(
      (async () => {
        while (!server.stderr().includes("secret detail")) await new Promise((r) => setTimeout(r, 20));
      })(),
      5000,
      "error report on standard error",
    );
  });
});

test("ends with status 0 on SIGTERM", async () => {
  const root = await makeApp(DIST);
  try {
    const server = await startServer(START, { cwd: root, env: { PORT: "0" }, prefix: "ZORUZE_START_READY" });
    // An open keep-alive connection must not hold the process up.
    await (await get(server.port, "/about")).text();
    server.child.kill("SIGTERM");
    assert.equal(await within(server.exited, 10_000, "exit after SIGTERM"), 0);
  } finally {
    await removeApp(root);
  }
});

test("fails with status 1 without a build or with a bad PORT", async () => {
  const cases = [
    [{ "package.json": "{}" }, "0", /manifest\.json/],
    [DIST, "not-a-port", /PORT/],
    [DIST, "70000", /PORT/],
  ];
  for (const [files, port, message] of cases) {
    const root = await makeApp(files);
    try {
      const child = spawn(process.execPath, [START], { cwd: root, env: { ...process.env, PORT: port }, stdio: ["ignore", "pipe", "pipe"] });
      let out = "";
      let err = "";
      child.stdout.on("data", (d) => (out += d));
      child.stderr.on("data", (d) => (err += d));
      const code = await within(new Promise((r) => child.on("exit", r)), 10_000, "start exit");
      assert.equal(code, 1, err);
      assert.equal(out, "");
      assert.match(err, message);
    } finally {
      await removeApp(root);
    }
  }
});

test("ends by itself when the process that started it is gone", async () => {
  const root = await makeApp(DIST);
  try {
    // A parent that starts the server, reports the server's pid once it is ready, and exits.
    const parentScript = `
      const { spawn } = require("node:child_process");
      const child = spawn(process.execPath, [${JSON.stringify(START)}], { env: { ...process.env, PORT: "0" }, stdio: ["ignore", "pipe", "inherit"] });
      child.stdout.on("data", (d) => { if (String(d).includes("ZORUZE_START_READY")) { console.log(child.pid); process.exit(0); } });
    `;
    const parent = spawn(process.execPath, ["-e", parentScript], { cwd: root, stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    parent.stdout.on("data", (d) => (out += d));
    assert.equal(await within(new Promise((r) => parent.on("exit", r)), 10_000, "parent exit"), 0);
    const pid = Number(out.trim());
    assert.ok(pid > 0, out);
    const alive = () => {
      try {
        process.kill(pid, 0);
        return true;
      } catch {
        return false;
      }
    };
    try {
      await within(
        (async () => {
          while (alive()) await new Promise((r) => setTimeout(r, 50));
        })(),
        5000,
        "orphaned server exit",
      );
    } finally {
      if (alive()) process.kill(pid, "SIGKILL");
    }
  } finally {
    await removeApp(root);
  }
});
