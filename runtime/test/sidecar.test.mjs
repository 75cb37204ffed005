// The development sidecar against a stand-in for the development server: modules are written
// on disk in the form the server compiles them to for server rendering (imports kept as
// written, CSS imports already replaced by an empty data module).

import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { RUNTIME_DIR, get, makeApp, removeApp, startModuleServer, startServer, within } from "../test-support/helpers.mjs";

const SIDECAR = path.join(RUNTIME_DIR, "server", "sidecar.mjs");

const APP = {
  "routes/index.tsx": `
import { jsx as _jsx, jsxs as _jsxs } from "preact/jsx-runtime";
import "data:text/javascript,";
import Counter from "../islands/Counter.tsx";
import Card from "../components/Card";
import { greet } from "../lib/greet.ts";
export const title = "Home <&>";
export default function Home() {
  return _jsxs("main", { children: [
    _jsx("h1", { children: greet("zoruze") }),
    _jsx(Card, { children: _jsx(Counter, { start: 3, label: "a \\"quoted\\" <label>", onClick() {}, children: _jsx("b", {}) }) }),
  ] });
}
`,
  "routes/about/index.tsx": `
import { jsx as _jsx } from "preact/jsx-runtime";
import { greet } from "../../lib/greet.js";
export default function About() { return _jsx("p", { children: "about page, " + greet("about") }); }
`,
  "routes/blog/[slug].tsx": `
import { jsx as _jsx } from "preact/jsx-runtime";
export function title({ params }) { return "post " + params.slug; }
export async function load({ params }) { return { words: params.slug.split("-").length }; }
export default function Post({ params, data }) {
  return _jsx("article", { children: "slug=" + params.slug + " words=" + data.words });
}
`,
  "routes/broken.tsx": `export default function Broken() { throw new Error("exploded <b>here</b>"); }\n`,
  "routes/uncompilable.tsx": `export default 1;\n`,
  "routes/nested.tsx": `
import { jsx as _jsx } from "preact/jsx-runtime";
import Outer from "../islands/Outer.tsx";
export default function Nested() { return _jsx(Outer, {}); }
`,
  "routes/api/hello.ts": `
export function GET(request, { params }) {
  const url = new URL(request.url);
  const headers = new Headers({ "content-type": "application/json" });
  headers.append("set-cookie", "a=1");
  headers.append("set-cookie", "b=2");
  return new Response(JSON.stringify({ hello: url.searchParams.get("name") ?? "world" }), { headers });
}
export async function POST(request) {
  return new Response("got " + (await request.text()) + " as " + request.headers.get("content-type"), { status: 201 });
}
`,
  "routes/api/items/[id].ts": `
export default (request, { params }) => Response.json({ method: request.method, id: params.id });
`,
  "routes/api/bad.ts": `export const GET = () => "not a response";\n`,
  "islands/Counter.tsx": `
import { jsxs as _jsxs } from "preact/jsx-runtime";
import { useState } from "preact/hooks";
export default function Counter({ start, label }) {
  const [n] = useState(start);
  return _jsxs("button", { children: [label, ": ", n] });
}
export const helper = 42;
`,
  "islands/Outer.tsx": `
import { jsx as _jsx } from "preact/jsx-runtime";
import Counter from "./Counter.tsx";
export default function Outer() { return _jsx("section", { children: _jsx(Counter, { start: 1, label: "inner" }) }); }
`,
  "components/Card.tsx": `
import { jsx as _jsx } from "preact/jsx-runtime";
export default function Card({ children }) { return _jsx("div", { class: "card", children }); }
`,
  "lib/greet.ts": `export const greet = (name) => "Hello, " + name;\n`,
};

describe("sidecar", () => {
  let root;
  let dev;
  let sidecar;

  before(async () => {
    root = await makeApp(APP);
    dev = await startModuleServer();
    dev.failures.set(path.join(root, "routes/uncompilable.tsx"), "parse error\n\n  × Unexpected token <x>");
    sidecar = await startServer(SIDECAR, {
      cwd: root,
      env: { ZORUZE_DEV_PORT: String(dev.port) },
      prefix: "ZORUZE_SIDECAR_READY",
    });
  });

  after(async () => {
    sidecar?.child.kill("SIGKILL");
    await dev?.close();
    await removeApp(root);
  });

  const page = (p, version = "1", init = {}) =>
    get(sidecar.port, p, { ...init, headers: { "x-zoruze-ssr-version": version, ...(init.headers ?? {}) } });

  test("prints exactly the readiness line on standard output", () => {
    assert.match(sidecar.stdout(), /^ZORUZE_SIDECAR_READY \d+\n$/);
    assert.notEqual(sidecar.port, 0);
  });

  test("renders the index route into a document with the island marked", async () => {
    const res = await page("/");
    assert.equal(res.status, 200);
    assert.equal(res.headers.get("content-type"), "text/html; charset=utf-8");
    const html = await res.text();
    assert.match(html, /^<!DOCTYPE html>/);
    assert.match(html, /<title>Home &lt;&amp;&gt;<\/title>/);
    assert.match(html, /<h1>Hello, zoruze<\/h1>/);
    const marker = /<zoruze-island data-name="Counter" data-src="\/islands\/Counter.tsx" data-props="([^"]*)"[^>]*><button>(.*?)<\/button><\/zoruze-island>/.exec(html);
    assert.ok(marker, html);
    const props = JSON.parse(marker[1].replaceAll("&quot;", '"').replaceAll("&lt;", "<").replaceAll("&gt;", ">").replaceAll("&amp;", "&"));
    assert.deepEqual(props, { start: 3, label: 'a "quoted" <label>' });
    assert.match(html, /<div class="card"><zoruze-island/);
    assert.match(html, /<meta name="zoruze-hmr" content="\/__zoruze\/hmr">/);
    const script = /<script type="module" src="([^"]+)"><\/script>/.exec(html);
    assert.ok(script, html);
    assert.ok(script[1].endsWith("/client/islands.js"), script[1]);
  });

  test("fetches application modules by absolute path with the request's version", async () => {
    const seen = dev.requests.filter((r) => r.v === "1").map((r) => r.path);
    for (const rel of ["routes/index.tsx", "islands/Counter.tsx", "components/Card.tsx", "lib/greet.ts"]) {
      assert.ok(seen.includes(path.join(root, rel)), `${rel} not fetched: ${seen.join(", ")}`);
    }
    assert.ok(!dev.requests.some((r) => r.path.includes("node_modules")), "packages must load from node_modules");
  });

  test("re-imports a changed module once the version grows, and reuses it while it stays", async () => {
    await writeFile(path.join(root, "lib/greet.ts"), `export const greet = (name) => "Bonjour, " + name;\n`);
    const before = dev.requests.length;
    assert.match(await (await page("/", "1")).text(), /Hello, zoruze/);
    assert.equal(dev.requests.length, before, "the same version must not fetch again");
    assert.match(await (await page("/", "2")).text(), /Bonjour, zoruze/);
    // The version also arrives as "2, 7" when the browser sent a header of its own.
    assert.match(await (await page("/", "2, 7")).text(), /Bonjour, zoruze/);
  });

  test("maps paths to routes, with parameters, index files and a 404 page", async () => {
    const cases = [
      ["/about", 200, /about page/],
      ["/about/", 200, /about page/],
      ["//about", 200, /about page/],
      ["/blog/hello-big-world", 200, /slug=hello-big-world words=3/],
      ["/blog/a%20b", 200, /slug=a b words=1/],
      ["/blog", 404, /404 Not Found/],
      ["/missing", 404, /404 Not Found/],
      ["/blog/x/y", 404, /404 Not Found/],
    ];
    for (const [p, status, body] of cases) {
      const res = await page(p);
      assert.equal(res.status, status, p);
      assert.match(await res.text(), body, p);
    }
    assert.match(await (await page("/blog/x")).text(), /<title>post x<\/title>/);
    // ./greet.js names the TypeScript source greet.ts.
    assert.match(await (await page("/about")).text(), /about page, (Hello|Bonjour), about/);
    const head = await page("/about", "1", { method: "HEAD" });
    assert.equal(head.status, 200);
    assert.equal(head.headers.get("content-type"), "text/html; charset=utf-8");
    assert.equal(await head.text(), "");
    const post = await page("/about", "1", { method: "POST", body: "x" });
    assert.equal(post.status, 405);
    assert.equal(post.headers.get("allow"), "GET, HEAD");
  });

  test("runs API modules as request handlers", async () => {
    const hello = await page("/api/hello?name=%E3%81%82");
    assert.equal(hello.status, 200);
    assert.deepEqual(await hello.json(), { hello: "あ" });
    assert.deepEqual(hello.headers.getSetCookie(), ["a=1", "b=2"]);

    const post = await page("/api/hello", "1", { method: "POST", body: "ping", headers: { "content-type": "text/x-test" } });
    assert.equal(post.status, 201);
    assert.equal(await post.text(), "got ping as text/x-test");

    const del = await page("/api/hello", "1", { method: "DELETE" });
    assert.equal(del.status, 405);
    assert.equal(del.headers.get("allow"), "GET, HEAD, POST");

    const item = await page("/api/items/42", "1", { method: "PUT", body: "{}" });
    assert.deepEqual(await item.json(), { method: "PUT", id: "42" });

    const head = await page("/api/hello", "1", { method: "HEAD" });
    assert.equal(head.status, 200);
    assert.equal(await head.text(), "");
  });

  test("answers 500 with the escaped error and reports it on standard error", async () => {
    const cases = [
      ["/broken", "exploded &lt;b&gt;here&lt;/b&gt;", "exploded <b>here</b>"],
      ["/uncompilable", "Unexpected token &lt;x&gt;", "Unexpected token <x>"],
      ["/api/bad", "did not return a Response", "did not return a Response"],
    ];
    for (const [p, inPage, inLog] of cases) {
      const res = await page(p);
      assert.equal(res.status, 500, p);
      const html = await res.text();
      assert.ok(html.includes(inPage), html);
      assert.ok(!html.includes("<b>here"), "the error must not become markup");
      // The error page keeps the runtime, so the next change reloads it.
      assert.match(html, /<script type="module"/);
      await within(
        (async () => {
          while (!sidecar.stderr().includes(inLog)) await new Promise((r) => setTimeout(r, 20));
        })(),
        5000,
        `stderr line for ${p}`,
      );
    }
    // The server goes on serving after errors.
    assert.equal((await page("/about")).status, 200);
  });

  test("marks an island inside another island only once", async () => {
    const html = await (await page("/nested")).text();
    assert.equal(html.match(/<zoruze-island/g).length, 1, html);
    assert.match(html, /data-name="Outer"/);
    assert.match(html, /<section><button>inner: 1<\/button><\/section>/);
  });
});

test("sidecar without ZORUZE_DEV_PORT exits with an error and no readiness line", async () => {
  const root = await makeApp({});
  try {
    const env = { ...process.env };
    delete env.ZORUZE_DEV_PORT;
    const { spawn } = await import("node:child_process");
    const child = spawn(process.execPath, [SIDECAR], { cwd: root, env, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    const code = await within(new Promise((r) => child.on("exit", r)), 10_000, "sidecar exit");
    assert.equal(code, 1);
    assert.equal(out, "");
    assert.match(err, /ZORUZE_DEV_PORT/);
  } finally {
    await removeApp(root);
  }
});
