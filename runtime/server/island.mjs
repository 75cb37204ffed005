// Server side of islands. The module loader wraps the default export of every module directly
// inside the application's islands/ directory with `island`, so that rendering it on the server
// puts the component's HTML inside a marker element that the browser runtime hydrates:
//
//   <zoruze-island data-name="Counter" data-src="/islands/Counter.tsx" data-props="{...}">
//     ...the component's server-rendered HTML...
//   </zoruze-island>
//
// Props travel as JSON: functions, `children` and other JSX values are left out, since they
// cannot be rebuilt in the browser; props that hold a cycle fail the render. An island rendered inside another island is not marked
// again: the outer island's module renders it in the browser.

import { h, createContext } from "preact";
import { useContext } from "preact/hooks";

export const ISLAND_TAG = "zoruze-island";

const InsideIsland = createContext(false);

// Where the browser loads an island module from: the development URL as it is, or what the
// production server maps the island's name to. Set once by the server script.
let sourceFor = (name, devSrc) => devSrc;
// Islands met during the current render (rendering to a string is synchronous).
let used = null;

/** Sets how an island's name and development URL become the URL the browser imports. */
export function setIslandSource(fn) {
  sourceFor = fn;
}

/** Runs `render` and returns its result with the names of the islands it rendered. */
export function collectIslands(render) {
  const outer = used;
  used = new Set();
  try {
    const result = render();
    return { result, islands: [...used] };
  } finally {
    used = outer;
  }
}

function isVNode(value) {
  return (
    value !== null &&
    typeof value === "object" &&
    "type" in value &&
    "props" in value &&
    value.constructor === undefined
  );
}

/** The JSON text of an island's props, without the values the browser cannot receive. */
export function serializeProps(props) {
  return JSON.stringify(props ?? {}, function (key, value) {
    if (this === props && key === "children") return undefined;
    if (typeof value === "function" || typeof value === "symbol") return undefined;
    if (typeof value === "bigint") return value.toString();
    if (isVNode(value)) return undefined;
    return value;
  });
}

/** Wraps an island component so that its server rendering carries the island marker. */
export function island(Component, name, devSrc) {
  if (typeof Component !== "function") return Component;
  function ZoruzeIsland(props) {
    if (useContext(InsideIsland)) return h(Component, props);
    if (used) used.add(name);
    const src = sourceFor(name, devSrc) ?? "";
    return h(
      ISLAND_TAG,
      {
        "data-name": name,
        "data-src": src,
        "data-props": serializeProps(props),
        style: "display:contents",
      },
      h(InsideIsland.Provider, { value: true }, h(Component, props)),
    );
  }
  ZoruzeIsland.displayName = `Island(${name})`;
  ZoruzeIsland.island = { name, devSrc, component: Component };
  return ZoruzeIsland;
}
