// The runtime package's sidecar and browser runtime in a real browser, behind a stand-in for
// the development server (stand-in-dev-server.mjs), so that hydration and the reactions to HMR
// messages are checked without the zoruze executable.
//
//   cd tests/e2e && npm install && node --test runtime.e2e.mjs

import assert from "node:assert/strict";
import { mkdtemp, mkdir, readFile, rm, symlink, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { STEP_MS, browserUnavailable, eventually, launchBrowser, run } from "./browser.mjs";
import { startStandInDevServer } from "./stand-in-dev-server.mjs";

const REPO = fileURLToPath(new URL("../..", import.meta.url));
const RUNTIME = path.join(REPO, "runtime");

const counter = (word) => `
import { jsxs as _jsxs } from "preact/jsx-runtime";
import { useState } from "preact/hooks";
import "../components/counter.css";
import "./Counter.css";
export default function Counter({ start }) {
  const [n, setN] = useState(start);
  return _jsxs("button", { class: "counter", onClick: () => setN(n + 1), children: [${JSON.stringify(word)}, " ", n] });
}
`;
const index = (heading) => `
import { jsx as _jsx, jsxs as _jsxs } from "preact/jsx-runtime";
import Counter from "../islands/Counter.js";
export const title = "runtime e2e";
export default function Home() {
  return _jsxs("main", { children: [_jsx("h1", { children: ${JSON.stringify(heading)} }), _jsx(Counter, { start: 5 })] });
}
`;

const APP = {
  "routes/index.js": index("first heading"),
  "islands/Counter.js": counter("count"),
  "components/counter.css": ".counter { color: rgb(200, 0, 0); }\n",
  "islands/Counter.css": ".counter { font-size: 17px; }\n",
  "routes/two.js": `
import { jsx as _jsx, jsxs as _jsxs } from "preact/jsx-runtime";
import Counter from "../islands/Counter.js";
export default function Two() {
  return _jsxs("div", { children: [_jsx(Counter, { start: 10 }), _jsx("p", { children: "between" }), _jsx(Counter, { start: 20 })] });
}
`,
};

const IMPORT_MAP = {
  preact: "/node_modules/preact/dist/preact.module.js",
  "preact/hooks": "/node_modules/preact/hooks/dist/hooks.module.js",
  "preact/jsx-runtime": "/node_modules/preact/jsx-runtime/dist/jsxRuntime.module.js",
};

const unavailable = await browserUnavailable();

describe("browser runtime", { skip: unavailable ?? false, timeout: 120_000 }, () => {
  let root;
  let dev;
  let browser;
  let page;

  before(async () => {
    root = await mkdtemp(path.join(os.tmpdir(), "zoruze-runtime-e2e-"));
    for (const [rel, text] of Object.entries(APP)) {
      await mkdir(path.dirname(path.join(root, rel)), { recursive: true });
      await writeFile(path.join(root, rel), text);
    }
    await symlink(path.join(RUNTIME, "node_modules"), path.join(root, "node_modules"), "dir");
    dev = await startStandInDevServer({ root, sidecar: path.join(RUNTIME, "server", "sidecar.mjs"), importMap: IMPORT_MAP });
    browser = await launchBrowser();
    page = await browser.context.newPage();
  });

  after(async () => {
    await browser?.close();
    await dev?.close();
    if (root) await rm(root, { recursive: true, force: true });
  });

  const hydrated = () => page.waitForFunction(() => document.querySelector("zoruze-island")?.__zoruzeIsland === true);
  const buttonText = () => page.textContent("button.counter");

  test("the page arrives rendered, then the island hydrates and reacts", async () => {
    const html = await (await fetch(dev.url + "/", { signal: AbortSignal.timeout(STEP_MS) })).text();
    assert.match(html, /<button class="counter">count 5<\/button>/);

    await page.goto(dev.url + "/");
    await hydrated();
    await eventually(async () => dev.socketCount() === 1, STEP_MS, "HMR socket open");
    await page.click("button.counter");
    assert.equal(await buttonText(), "count 6");
    const color = await page.$eval("button.counter", (el) => getComputedStyle(el).color);
    assert.equal(color, "rgb(200, 0, 0)");
  });

  test("an update re-renders the island in place and keeps its state", async () => {
    await page.evaluate(() => (window.__kept = "yes"));
    await dev.change("islands/Counter.js", counter("total"));
    await eventually(async () => (await buttonText()) === "total 6", STEP_MS, "updated island");
    assert.equal(await page.evaluate(() => window.__kept), "yes", "the page must not reload");
  });

  test("an update applies a changed style sheet under islands/", async () => {
    const fontSize = () => page.$eval("button.counter", (el) => getComputedStyle(el).fontSize);
    assert.equal(await fontSize(), "17px");
    await dev.change("islands/Counter.css", ".counter { font-size: 23px; }\n");
    await eventually(async () => (await fontSize()) === "23px", STEP_MS, "new style applied");
    assert.equal(await page.evaluate(() => window.__kept), "yes");
    assert.equal(await page.$$eval("style[data-zoruze-css]", (els) => els.length), 2, "each sheet keeps one element");
  });

  test("a compile error shows an overlay with the message as text until a good update", async () => {
    const message = 'parse error\n\n  × Unexpected token\n   ╭─[islands/Counter.js:1:1]\n <img src=x onerror="window.__xss=1">';
    dev.breakModule("islands/Counter.js", message);
    await page.waitForSelector("#zoruze-error-overlay");
    await eventually(
      async () => (await page.textContent("#zoruze-error-overlay pre")) === message,
      STEP_MS,
      "overlay with the server's message",
    );
    assert.equal(await page.$("#zoruze-error-overlay img"), null, "the message must not become markup");
    assert.equal(await page.evaluate(() => window.__xss), undefined);

    await dev.change("islands/Counter.js", counter("fixed"));
    await page.waitForSelector("#zoruze-error-overlay", { state: "detached" });
    await eventually(async () => (await buttonText()) === "fixed 6", STEP_MS, "island after the fix");
    assert.equal(await page.evaluate(() => window.__kept), "yes");
  });

  test("a change outside the islands reloads the page", async () => {
    await dev.change("routes/index.js", index("second heading"));
    await eventually(async () => (await page.textContent("h1")) === "second heading", STEP_MS, "reloaded page");
    assert.equal(await page.evaluate(() => window.__kept), undefined, "the page must have reloaded");
    await hydrated();
    assert.equal(await buttonText(), "fixed 5");
  });

  test("several roots of one island module hydrate and update independently", async () => {
    const two = await browser.context.newPage();
    try {
      await two.goto(dev.url + "/two");
      await two.waitForFunction(() => [...document.querySelectorAll("zoruze-island")].every((el) => el.__zoruzeIsland === true));
      const texts = () => two.$$eval("button.counter", (els) => els.map((e) => e.textContent));
      await two.click("button.counter >> nth=1");
      assert.deepEqual(await texts(), ["fixed 10", "fixed 21"]);
      await two.evaluate(() => (window.__kept = "two"));
      await dev.change("islands/Counter.js", counter("both"));
      await eventually(async () => JSON.stringify(await texts()) === '["both 10","both 21"]', STEP_MS, "both roots updated");
      assert.equal(await two.evaluate(() => window.__kept), "two");
    } finally {
      await two.close();
    }
  });

  test("a dropped socket is opened again, and the page reloads once it is back", async () => {
    await eventually(async () => dev.socketCount() === 1, STEP_MS, "HMR socket open");
    await page.evaluate(() => (window.__kept = "again"));
    dev.dropSockets();
    await eventually(async () => (await page.evaluate(() => window.__kept)) === undefined, STEP_MS, "reload after reconnect");
    await hydrated();
    await eventually(async () => dev.socketCount() === 1, STEP_MS, "HMR socket open again");
    await dev.change("islands/Counter.js", counter("after"));
    await eventually(async () => (await buttonText()) === "after 5", STEP_MS, "update after reconnect");
  });
});


// The production server with a build output laid out as the client build writes it: every
// module in its own hashed file under dist/client, imports rewritten to those file names.
describe("browser runtime in production", { skip: unavailable ?? false, timeout: 60_000 }, () => {
  let root;
  let server;
  let browser;

  before(async () => {
    root = await mkdtemp(path.join(os.tmpdir(), "zoruze-runtime-prod-e2e-"));
    const preactDir = path.join(RUNTIME, "node_modules", "preact");
    const local = (text) => text.replace(/from\s*"preact"/g, 'from"./preact.00000001.js"');
    const files = {
      "dist/client/preact.00000001.js": await readFile(path.join(preactDir, "dist/preact.module.js"), "utf8"),
      "dist/client/hooks.00000002.js": local(await readFile(path.join(preactDir, "hooks/dist/hooks.module.js"), "utf8")),
      "dist/client/jsxRuntime.00000003.js": local(await readFile(path.join(preactDir, "jsx-runtime/dist/jsxRuntime.module.js"), "utf8")),
      "dist/client/islands.00000004.js": local(await readFile(path.join(RUNTIME, "client/islands.js"), "utf8")),
      "dist/client/Counter.00000005.js": counter("built")
        .replace('"preact/jsx-runtime"', '"./jsxRuntime.00000003.js"')
        .replace('"preact/hooks"', '"./hooks.00000002.js"')
        .replace('import "../components/counter.css";', "")
        .replace('import "./Counter.css";', ""),
      "dist/client/manifest.json": JSON.stringify({ runtime: "islands.00000004.js", islands: { Counter: "Counter.00000005.js" } }),
      "dist/server/islands/Counter.js": counter("built")
        .replace('import "../components/counter.css";', 'import "data:text/javascript,";')
        .replace('import "./Counter.css";', 'import "data:text/javascript,";'),
      "dist/server/routes/index.js": index("built heading"),
    };
    for (const [rel, text] of Object.entries(files)) {
      await mkdir(path.dirname(path.join(root, rel)), { recursive: true });
      await writeFile(path.join(root, rel), text);
    }
    await symlink(path.join(RUNTIME, "node_modules"), path.join(root, "node_modules"), "dir");
    server = run(process.execPath, [path.join(RUNTIME, "server", "start.mjs")], { cwd: root, env: { PORT: "0" } });
    browser = await launchBrowser();
  });

  after(async () => {
    server?.kill();
    await browser?.close();
    if (root) await rm(root, { recursive: true, force: true });
  });

  test("islands hydrate from /_zoruze/ without an HMR socket", async () => {
    const ready = await server.waitFor(/ZORUZE_START_READY (\d+)/);
    assert.ok(ready, server.stderr());
    const page = await browser.context.newPage();
    const requested = [];
    page.on("request", (r) => requested.push(new URL(r.url()).pathname));
    const sockets = [];
    page.on("websocket", (ws) => sockets.push(ws.url()));
    await page.goto(`http://127.0.0.1:${ready[1]}/`);
    await page.waitForFunction(() => document.querySelector("zoruze-island")?.__zoruzeIsland === true);
    await page.click("button.counter");
    assert.equal(await page.textContent("button.counter"), "built 6");
    assert.ok(requested.includes("/_zoruze/Counter.00000005.js"), requested.join(", "));
    assert.deepEqual(sockets, []);
    assert.equal(await page.$("html[data-zoruze-hmr]"), null);
  });
});
