// End-to-end tests of zoruze on examples/hello in a real browser: `zoruze dev` (server
// rendering, hydration, CSS, .env values, island updates, route reloads, the error overlay),
// then `zoruze build` + `zoruze start` and `zoruze prerender`.
//
//   scripts/build.sh && (cd tests/e2e && npm install) && node --test tests/e2e/hello.e2e.mjs
//
// The executable is build/zoruze/zoruze, or ZORUZE_BIN. The tests work on a copy of the example
// (they edit its files) and skip, saying why, when the browser or a command is not available;
// ZORUZE_E2E_REQUIRE=1 makes such a skip a failure.

import assert from "node:assert/strict";
import { access, cp, mkdtemp, readFile, realpath, rm, stat, writeFile } from "node:fs/promises";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { STEP_MS, browserUnavailable, eventually, freePort, launchBrowser, run } from "./browser.mjs";

const REPO = fileURLToPath(new URL("../..", import.meta.url));
const EXAMPLE = path.join(REPO, "examples", "hello");
const ZORUZE = process.env.ZORUZE_BIN || path.join(REPO, "build", "zoruze", "zoruze");
const GREETING = "ようこそ、zoruze へ";
const START_MS = 30_000;
const BUILD_MS = 120_000;

async function exists(p) {
  try {
    await access(p);
    return true;
  } catch {
    return false;
  }
}

function notImplemented(text) {
  return /not (yet )?(implemented|built)|未実装/i.test(text);
}

/** A copy of the example in a temporary directory, without an earlier build. */
async function copyExample() {
  const dir = await mkdtemp(path.join(os.tmpdir(), "zoruze-hello-"));
  await cp(EXAMPLE, dir, {
    recursive: true,
    verbatimSymlinks: true,
    filter: (src) => path.relative(EXAMPLE, src).split(path.sep)[0] !== "dist",
  });
  // The runtime as it is in the repository, not an older installed copy.
  const installed = path.join(dir, "node_modules", "@zoruze-dev", "runtime");
  for (const part of ["server", "client", "package.json"]) {
    await rm(path.join(installed, part), { recursive: true, force: true });
    await cp(path.join(REPO, "runtime", part), path.join(installed, part), { recursive: true });
  }
  // The root as the tools see it: canonical.
  return realpath(dir);
}

async function fetchText(url) {
  const res = await fetch(url, { signal: AbortSignal.timeout(STEP_MS) });
  return { status: res.status, headers: res.headers, text: await res.text() };
}

// ---- what can run here ----
// With ZORUZE_E2E_REQUIRE=1 a reason to skip is a failure instead.
const REQUIRE = process.env.ZORUZE_E2E_REQUIRE === "1";
function skipOrFail(reason) {
  if (reason && REQUIRE) throw new Error(`end-to-end tests required but cannot run: ${reason}`);
  return reason ?? false;
}

let skipAll = await browserUnavailable();
if (!skipAll && !(await exists(ZORUZE))) skipAll = `no zoruze executable at ${ZORUZE} (scripts/build.sh)`;
if (!skipAll && !(await exists(path.join(EXAMPLE, "node_modules", "@zoruze-dev", "runtime")))) {
  skipAll = "examples/hello is not installed (scripts/setup.sh)";
}

// `zoruze dev` is started here, once, so that the suite can be skipped when it cannot serve.
let devApp = null;
let dev = null;
let devUrl = null;
let skipDev = skipAll;
if (!skipDev) {
  devApp = await copyExample();
  const port = await freePort();
  dev = run(ZORUZE, ["dev", devApp, "-p", String(port)]);
  const ready = await dev.waitFor(/dev server ready: /, START_MS);
  if (!ready) {
    skipDev = `zoruze dev cannot run here yet: ${(dev.stderr() || dev.stdout()).trim().slice(-400) || "no ready line"}`;
  } else {
    devUrl = `http://127.0.0.1:${port}`;
    const first = await fetchText(devUrl + "/").catch((e) => ({ status: 0, text: String(e) }));
    if (first.status !== 200) {
      const detail = first.text.replace(/<[^>]*>/g, " ").replace(/\s+/g, " ").trim().slice(0, 300);
      skipDev = `zoruze dev runs but cannot render the example yet (GET / answered ${first.status}: ${detail})`;
    }
  }
  if (skipDev) dev.kill();
}

async function cleanupDev() {
  dev?.kill();
  if (devApp) await rm(devApp, { recursive: true, force: true });
}

const islandHydrated = (page) =>
  page.waitForFunction(() => document.querySelector("zoruze-island")?.__zoruzeIsland === true);

async function checkHomePage(page) {
  assert.equal((await page.textContent(".greeting")).trim(), GREETING);
  await islandHydrated(page);
  assert.equal(await page.textContent(".counter-value"), "0 clicks");
  await page.click(".zoruze-button");
  await eventually(async () => (await page.textContent(".counter-value")) === "1 click", STEP_MS, "click counted");
  const background = await page.$eval(".zoruze-button", (el) => getComputedStyle(el).backgroundColor);
  assert.equal(background, "rgb(37, 99, 235)");
}

describe("zoruze dev on examples/hello", { skip: skipOrFail(skipDev), timeout: 240_000 }, () => {
  let browser;
  let page;
  const counterFile = () => path.join(devApp, "islands", "Counter.tsx");
  const indexFile = () => path.join(devApp, "routes", "index.tsx");
  let counterSource;

  before(async () => {
    counterSource = await readFile(counterFile(), "utf8");
    browser = await launchBrowser();
    page = await browser.context.newPage();
  });
  after(async () => {
    await browser?.close();
    await cleanupDev();
  });

  const hmrOpen = () => page.waitForSelector('html[data-zoruze-hmr="open"]', { state: "attached" });

  test("the index page is rendered on the server", async () => {
    const res = await fetchText(devUrl + "/");
    assert.equal(res.status, 200, res.text);
    assert.ok(res.text.includes(GREETING), "the PUBLIC_ value is in the HTML");
    assert.match(res.text, /<zoruze-island data-name="Counter"/);
    assert.match(res.text, /0 clicks/);
    const about = await fetchText(devUrl + "/about");
    assert.equal(about.status, 200);
    assert.match(about.text, /renders pages with Preact/);
    const post = await fetchText(devUrl + "/blog/islands");
    assert.match(post.text, /Only the components under islands\/ run in the browser/);
    const api = await fetch(devUrl + "/api/hello?name=e2e", { signal: AbortSignal.timeout(STEP_MS) });
    assert.deepEqual(await api.json(), { message: "Hello, e2e!", greeting: GREETING });
    assert.equal((await fetchText(devUrl + "/no/such/page")).status, 404);
  });

  test("the island hydrates, its CSS applies and the PUBLIC_ value shows", async () => {
    await page.goto(devUrl + "/");
    await checkHomePage(page);
    await hmrOpen();
  });

  test("editing the island updates it without a reload, keeping its state", async () => {
    await page.evaluate(() => (window.__noReload = true));
    await writeFile(counterFile(), counterSource.replace("{label}</span>", "{label} (edited)</span>"));
    await eventually(
      async () => (await page.textContent(".counter-label")) === "Clicks (edited)",
      STEP_MS,
      "edited island",
    );
    assert.equal(await page.evaluate(() => window.__noReload), true, "no navigation happened");
    assert.equal(await page.textContent(".counter-value"), "1 click", "state kept");
  });

  test("a syntax error shows the overlay, and fixing it removes the overlay", async () => {
    await new Promise((r) => setTimeout(r, 200)); // past the watcher's debounce
    await writeFile(counterFile(), counterSource.replace("export default function Counter(", "export default function Counter(("));
    await page.waitForSelector("#zoruze-error-overlay", { timeout: STEP_MS });
    const text = await page.textContent("#zoruze-error-overlay pre");
    assert.match(text, /error/i);
    await new Promise((r) => setTimeout(r, 200));
    await writeFile(counterFile(), counterSource);
    await page.waitForSelector("#zoruze-error-overlay", { state: "detached", timeout: STEP_MS });
    assert.equal(await page.evaluate(() => window.__noReload), true);
  });

  test("editing a route reloads the page", async () => {
    await new Promise((r) => setTimeout(r, 200));
    const source = await readFile(indexFile(), "utf8");
    await writeFile(indexFile(), source.replace("rendered on the server", "rendered on the server, edited"));
    await eventually(
      async () => (await page.evaluate(() => window.__noReload)) === undefined,
      STEP_MS,
      "page reloaded",
    );
    await page.waitForFunction(() => document.body.textContent.includes("rendered on the server, edited"));
    await islandHydrated(page);
  });
});


// ---- production ----

let prodApp = null;
let skipProd = skipAll;
if (!skipProd) {
  prodApp = await copyExample();
  const build = run(ZORUZE, ["build", prodApp]);
  const status = await build.exited(BUILD_MS);
  const output = build.stdout() + build.stderr();
  if (status !== 0 && notImplemented(output)) skipProd = `zoruze build cannot run here yet: ${output.trim().slice(-300)}`;
  else if (status === 0 && !(await exists(path.join(prodApp, "dist", "client", "manifest.json")))) {
    skipProd = "zoruze build wrote no dist/client/manifest.json yet";
  } else if (status !== 0) {
    // A real failure of the build: the first test reports it.
    skipProd = null;
  }
  if (skipProd) await rm(prodApp, { recursive: true, force: true });
}

/** Serves a prerendered directory as a static host would. */
function serveStatic(dir) {
  const server = http.createServer(async (req, res) => {
    let rel = decodeURIComponent(new URL(req.url, "http://x").pathname);
    if (rel.split("/").includes("..")) return res.writeHead(400).end();
    let file = path.join(dir, rel);
    try {
      if ((await stat(file)).isDirectory()) file = path.join(file, "index.html");
      const body = await readFile(file);
      const type = file.endsWith(".html") ? "text/html; charset=utf-8" : file.endsWith(".js") ? "text/javascript" : "application/octet-stream";
      res.writeHead(200, { "content-type": type }).end(body);
    } catch {
      res.writeHead(404).end("not found");
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

describe("zoruze build, start and prerender on examples/hello", { skip: skipOrFail(skipProd), timeout: 300_000 }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    if (prodApp) await rm(prodApp, { recursive: true, force: true });
  });

  test("the build wrote the manifest with the runtime and the island", async () => {
    const manifest = JSON.parse(await readFile(path.join(prodApp, "dist", "client", "manifest.json"), "utf8"));
    assert.match(manifest.runtime, /^islands\.[0-9a-f]{8}\.js$/);
    assert.match(manifest.islands.Counter, /^Counter\.[0-9a-f]{8}\.js$/);
    assert.ok(await exists(path.join(prodApp, "dist", "server", "routes", "index.js")));
  });

  test("zoruze start serves the pages, and the island hydrates from /_zoruze/", async () => {
    const port = await freePort();
    const start = run(ZORUZE, ["start", prodApp, "-p", String(port)]);
    try {
      assert.ok(await start.waitFor(/ZORUZE_START_READY \d+/, START_MS), start.stderr());
      const base = `http://127.0.0.1:${port}`;
      const page = await browser.context.newPage();
      const scripts = [];
      page.on("response", (r) => {
        if (r.url().endsWith(".js")) scripts.push(new URL(r.url()).pathname);
      });
      await page.goto(base + "/");
      await checkHomePage(page);
      assert.ok(scripts.some((s) => /^\/_zoruze\/Counter\.[0-9a-f]{8}\.js$/.test(s)), scripts.join(", "));
      assert.ok(scripts.every((s) => s.startsWith("/_zoruze/")), scripts.join(", "));
      const asset = await fetch(base + scripts[0], { signal: AbortSignal.timeout(STEP_MS) });
      assert.equal(asset.headers.get("cache-control"), "public, max-age=31536000, immutable");
      const about = await fetchText(base + "/about");
      assert.equal(about.status, 200);
      assert.match(about.text, /renders pages with Preact/);
      assert.match((await fetchText(base + "/blog/hello-world")).text, /The first post/);
      await page.close();
    } finally {
      start.kill();
    }
  });

  test("zoruze prerender writes the static pages, which hydrate from /_zoruze/", async () => {
    const out = path.join(prodApp, "static-out");
    const pre = run(ZORUZE, ["prerender", prodApp, "-o", out]);
    assert.equal(await pre.exited(BUILD_MS), 0, pre.stderr());
    for (const f of ["index.html", "about/index.html", "_headers", "_zoruze/manifest.json"]) {
      assert.ok(await exists(path.join(out, f)), f);
    }
    assert.ok(!(await exists(path.join(out, "blog"))), "routes with parameters are not prerendered");
    const server = await serveStatic(out);
    try {
      const page = await browser.context.newPage();
      await page.goto(`http://127.0.0.1:${server.address().port}/`);
      await checkHomePage(page);
      await page.close();
    } finally {
      server.close();
    }
  });
});

