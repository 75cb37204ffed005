import assert from "node:assert/strict";
import { mkdir, symlink, writeFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { buildRouteTable, matchRoute, parseRouteFile, scanRoutes, BUILT_EXTENSIONS } from "../server/routes.mjs";
import { makeApp, removeApp } from "../test-support/helpers.mjs";

test("route files become patterns; other files are not routes", () => {
  const cases = [
    ["index.tsx", "page", "/"],
    ["about.tsx", "page", "/about"],
    ["about/index.ts", "page", "/about"],
    ["blog/[slug].tsx", "page", "/blog/:slug"],
    ["docs/[...rest].jsx", "page", "/docs/*rest"],
    ["[lang]/index.mjs", "page", "/:lang"],
    ["api/hello.ts", "api", "/api/hello"],
    ["api/items/[id].js", "api", "/api/items/:id"],
    ["api.tsx", "page", "/api"],
    ["apiary.ts", "page", "/apiary"],
    ["style.css", null],
    ["README.md", null],
    ["types.d.ts", null],
    [".hidden.tsx", null],
    [".drafts/post.tsx", null],
    ["docs/[...rest]/more.tsx", null],
    ["bad[x].tsx", null],
    ["noext", null],
  ];
  for (const [file, kind, pattern] of cases) {
    const route = parseRouteFile(file);
    if (kind === null) {
      assert.equal(route, null, file);
    } else {
      assert.equal(route?.kind, kind, file);
      assert.equal(route.pattern, pattern, file);
    }
  }
  assert.equal(parseRouteFile("index.tsx", BUILT_EXTENSIONS), null, "built routes are .js only");
  assert.equal(parseRouteFile("blog/[slug].js", BUILT_EXTENSIONS).pattern, "/blog/:slug");
});

test("a path matches its most specific route", () => {
  const table = buildRouteTable([
    "index.tsx",
    "about/index.tsx",
    "about.tsx",
    "blog/[slug].tsx",
    "blog/new.tsx",
    "blog/index.tsx",
    "docs/[...rest].tsx",
    "docs/intro.tsx",
    "[lang]/hello.tsx",
    "fr/hello.tsx",
    "api/items/[id].ts",
    "twice.ts",
    "twice.tsx",
  ]);
  const cases = [
    ["/", "index.tsx", {}],
    ["/about", "about.tsx", {}],
    ["/about/", "about.tsx", {}],
    ["//about", "about.tsx", {}],
    ["/blog", "blog/index.tsx", {}],
    ["/blog/new", "blog/new.tsx", {}],
    ["/blog/hello", "blog/[slug].tsx", { slug: "hello" }],
    ["/blog/%E6%97%A5%E6%9C%AC", "blog/[slug].tsx", { slug: "日本" }],
    ["/blog/a%2Fb", "blog/[slug].tsx", { slug: "a/b" }],
    ["/docs/intro", "docs/intro.tsx", {}],
    ["/docs/a/b/c", "docs/[...rest].tsx", { rest: "a/b/c" }],
    ["/fr/hello", "fr/hello.tsx", {}],
    ["/de/hello", "[lang]/hello.tsx", { lang: "de" }],
    ["/api/items/7", "api/items/[id].ts", { id: "7" }],
    ["/twice", "twice.tsx", {}],
    ["/docs", null],
    ["/blog/a/b", null],
    ["/nothing", null],
    ["/blog/%E0%A4%A", null],
  ];
  for (const [p, file, params] of cases) {
    const m = matchRoute(table, p);
    if (file === null) {
      assert.equal(m, null, p);
    } else {
      assert.equal(m?.route.file, file, p);
      assert.deepEqual(m.params, params, p);
    }
  }
});

test("scanning a routes tree follows directory links; a missing tree is empty", async () => {
  const root = await makeApp({
    "routes/index.tsx": "",
    "routes/blog/[slug].tsx": "",
    "routes/blog/notes.txt": "",
    "shared/contact.tsx": "",
  });
  try {
    await symlink(path.join(root, "shared"), path.join(root, "routes", "linked"), "dir");
    const table = await scanRoutes(path.join(root, "routes"));
    assert.deepEqual(table.map((r) => r.pattern).sort(), ["/", "/blog/:slug", "/linked/contact"]);
    assert.deepEqual(await scanRoutes(path.join(root, "nothing-here")), []);
    // A cycle of links ends.
    await mkdir(path.join(root, "routes", "loop"));
    await writeFile(path.join(root, "routes", "loop", "page.tsx"), "");
    await symlink(path.join(root, "routes", "loop"), path.join(root, "routes", "loop", "again"), "dir");
    const looped = await scanRoutes(path.join(root, "routes"));
    assert.ok(looped.some((r) => r.pattern === "/loop/page"));
  } finally {
    await removeApp(root);
  }
});
