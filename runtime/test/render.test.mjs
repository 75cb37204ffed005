import assert from "node:assert/strict";
import { h } from "preact";
import { useState } from "preact/hooks";
import { afterEach, test } from "node:test";
import { island, serializeProps, setIslandSource } from "../server/island.mjs";
import { errorDocument, renderPage } from "../server/render.mjs";
import { assetFile, devUrl } from "../server/paths.mjs";

function Counter({ start }) {
  const [n] = useState(start);
  return h("button", null, `count ${n}`);
}
const CounterIsland = island(Counter, "Counter", "/islands/Counter.tsx");

afterEach(() => setIslandSource((name, devSrc) => devSrc));

test("an island renders inside its marker with its name, module URL and props", () => {
  const Page = () => h("main", null, h(CounterIsland, { start: 5, tag: "</script><b>" }));
  const { html, islands } = renderPage(Page, {}, { runtimeSrc: "/rt.js" });
  assert.deepEqual(islands, ["Counter"]);
  assert.match(
    html,
    /<main><zoruze-island data-name="Counter" data-src="\/islands\/Counter.tsx" data-props="{&quot;start&quot;:5,&quot;tag&quot;:&quot;&lt;\/script>&lt;b>&quot;}" style="display:contents"><button>count 5<\/button><\/zoruze-island><\/main>/,
  );
  assert.match(html, /<script type="module" src="\/rt.js"><\/script>\n<\/body>/);
});

test("the production mapping names the island's built file", () => {
  setIslandSource((name) => (name === "Counter" ? "/_zoruze/Counter.0123abcd.js" : null));
  const { html } = renderPage(() => h(CounterIsland, { start: 1 }), {});
  assert.match(html, /data-src="\/_zoruze\/Counter.0123abcd.js"/);
});

test("props lose what the browser cannot rebuild", () => {
  const text = serializeProps({
    n: 1,
    list: [1, "two", { three: 3 }],
    onClick() {},
    children: h("b", null),
    icon: h("i", null),
    nothing: null,
    big: 10n,
  });
  assert.deepEqual(JSON.parse(text), { n: 1, list: [1, "two", { three: 3 }], nothing: null, big: "10" });
  const cyclic = { a: 1 };
  cyclic.self = cyclic;
  assert.throws(() => serializeProps(cyclic), TypeError);
});

test("an island inside an island is not marked again; non-components pass through", () => {
  const Outer = island(() => h("section", null, h(CounterIsland, { start: 2 })), "Outer", "/islands/Outer.tsx");
  const { html, islands } = renderPage(() => h("div", null, h(Outer, {}), h(CounterIsland, { start: 3 })), {});
  assert.equal(html.match(/<zoruze-island /g).length, 2);
  assert.match(html, /data-name="Outer"[^>]*><section><button>count 2<\/button><\/section><\/zoruze-island>/);
  assert.match(html, /data-name="Counter"[^>]*><button>count 3<\/button>/);
  assert.deepEqual(islands.sort(), ["Counter", "Outer"]);
  assert.equal(island(undefined, "X", "/x"), undefined);
});

test("the runtime script is added for islands, or always in development", () => {
  const Plain = () => h("p", null, "plain");
  const cases = [
    [Plain, false, false],
    [Plain, true, true],
    [() => h(CounterIsland, { start: 0 }), false, true],
  ];
  for (const [Page, alwaysRuntime, expected] of cases) {
    const { html } = renderPage(Page, {}, { runtimeSrc: "/rt.js", alwaysRuntime });
    assert.equal(html.includes('<script type="module" src="/rt.js">'), expected);
  }
  const { html } = renderPage(Plain, {}, { runtimeSrc: null, alwaysRuntime: true });
  assert.doesNotMatch(html, /<script/);
});

test("error pages show the error as text", () => {
  const html = errorDocument(500, "Internal Server Error", `Error: <img src=x onerror="alert(1)"> & more`);
  assert.match(html, /<title>500 Internal Server Error<\/title>/);
  assert.ok(html.includes("Error: &lt;img src=x onerror=&quot;alert(1)&quot;&gt; &amp; more"));
  assert.doesNotMatch(html, /<img/);
});

test("development URLs and asset paths", () => {
  assert.equal(devUrl("/app", "/app/node_modules/@zoruze-dev/runtime/client/islands.js"), "/node_modules/@zoruze-dev/runtime/client/islands.js");
  assert.equal(devUrl("/app", "/opt/rt/client/islands.js"), "/@fs/opt/rt/client/islands.js");
  assert.equal(devUrl("/app", "/app-2/x.js"), "/@fs/app-2/x.js");
  const cases = [
    ["/_zoruze/a.js", "/d/a.js"],
    ["/_zoruze/sub/b%20c.js", "/d/sub/b c.js"],
    ["/_zoruze/", null],
    ["/_zoruze/../x", null],
    ["/_zoruze/%2e%2e/x", null],
    ["/_zoruze/a/./b", null],
    ["/_zoruze/a//b", null],
    ["/_zoruze/a%5Cb", null],
    ["/_zoruze/a%00", null],
    ["/_zoruze/%E0%A4%A", null],
    ["/other/a.js", null],
  ];
  for (const [p, expected] of cases) assert.equal(assetFile("/d", "/_zoruze/", p), expected, p);
});
