// Browser runtime: hydrates the islands that the server marked, and in development follows the
// HMR socket.
//
// The server renders each island as
//   <zoruze-island data-name="Counter" data-src="<module URL>" data-props="<JSON>">…</zoruze-island>
// and this module imports data-src, takes its default export and hydrates the marker's content
// with the props. When the page has <meta name="zoruze-hmr" content="<socket path>">, it opens
// that WebSocket and acts on its messages:
//   {"type":"reload"}              reload the page;
//   {"type":"update"}              import every island module and every CSS module again (a
//                                  fresh query defeats the module cache) and re-render in place:
//                                  no reload, and the state of function components is kept
//                                  while their hooks stay the same. Other modules that islands
//                                  import are not imported again: their changes show after a
//                                  reload;
//   {"type":"error","message":…}   show the message, as text, in an overlay until the next
//                                  update succeeds or the page reloads.
// A dropped socket is opened again, with a growing delay; once it is back the page reloads,
// since changes may have been missed meanwhile. While the socket is open, the root element
// carries data-zoruze-hmr="open".

import { h, hydrate, render } from "preact";

const ISLAND_SELECTOR = "zoruze-island";
const OVERLAY_ID = "zoruze-error-overlay";

// One entry per island module URL: the current implementation and the mounted roots.
const islands = new Map();

function entryFor(src) {
  let entry = islands.get(src);
  if (!entry) {
    entry = { src, impl: null, roots: [], Proxy: null };
    // A stable component type for every root of this module: updates swap `impl` behind it, so
    // Preact re-renders the same component instance instead of mounting a new one.
    entry.Proxy = function ZoruzeIslandRoot(props, context) {
      const impl = entry.impl;
      if (typeof impl !== "function") return null;
      if (impl.prototype && typeof impl.prototype.render === "function") return h(impl, props);
      return impl.call(this, props, context);
    };
    islands.set(src, entry);
  }
  return entry;
}

function readProps(el) {
  const text = el.getAttribute("data-props");
  if (!text) return {};
  try {
    return JSON.parse(text);
  } catch (err) {
    console.error(`[zoruze] island ${el.getAttribute("data-name")}: bad props`, err);
    return {};
  }
}

function withQuery(src, key, value) {
  return src + (src.includes("?") ? "&" : "?") + key + "=" + encodeURIComponent(value);
}

async function importDefault(url) {
  const mod = await import(url);
  if (typeof mod.default !== "function") throw new Error(`${url} has no default export to hydrate`);
  return mod.default;
}

/** Hydrates every island marker under `root` that is not hydrated yet. */
export async function hydrateIslands(root = document) {
  const bySrc = new Map();
  for (const el of root.querySelectorAll(ISLAND_SELECTOR)) {
    if (el.__zoruzeIsland) continue;
    // The server does not mark islands inside islands; the outer island renders them.
    if (el.parentElement && el.parentElement.closest(ISLAND_SELECTOR)) continue;
    const src = el.getAttribute("data-src");
    if (!src) {
      console.warn(`[zoruze] island ${el.getAttribute("data-name")} has no module to load`);
      continue;
    }
    // Claimed now, so that a second pass started meanwhile (an update) leaves it alone.
    el.__zoruzeIsland = "loading";
    if (!bySrc.has(src)) bySrc.set(src, []);
    bySrc.get(src).push(el);
  }
  await Promise.all(
    [...bySrc].map(async ([src, elements]) => {
      const entry = entryFor(src);
      try {
        // An update may have brought a newer module while this one loaded.
        const impl = entry.impl ?? (await importDefault(src));
        if (!entry.impl) entry.impl = impl;
      } catch (err) {
        console.error(`[zoruze] cannot load island ${src}`, err);
        for (const el of elements) delete el.__zoruzeIsland; // the next update tries again
        return;
      }
      for (const el of elements) {
        const props = readProps(el);
        el.__zoruzeIsland = true;
        entry.roots.push({ el, props });
        try {
          hydrate(h(entry.Proxy, props), el);
        } catch (err) {
          console.error(`[zoruze] hydrating island ${src} failed`, err);
        }
      }
    }),
  );
}

// ---- development: error overlay ----

export function showOverlay(message) {
  let overlay = document.getElementById(OVERLAY_ID);
  if (!overlay) {
    overlay = document.createElement("div");
    overlay.id = OVERLAY_ID;
    overlay.setAttribute("role", "alert");
    overlay.style.cssText =
      "position:fixed;inset:0;z-index:2147483647;overflow:auto;background:rgba(20,20,20,.92);" +
      "color:#fff;font:14px/1.5 ui-monospace,Menlo,Consolas,monospace;padding:24px;";
    const close = document.createElement("button");
    close.type = "button";
    close.textContent = "×";
    close.setAttribute("aria-label", "close");
    close.style.cssText = "float:right;font-size:20px;background:none;color:#fff;border:0;cursor:pointer;";
    close.addEventListener("click", hideOverlay);
    const heading = document.createElement("div");
    heading.textContent = "Build error";
    heading.style.cssText = "color:#ff6b6b;font-weight:bold;margin-bottom:12px;";
    const pre = document.createElement("pre");
    pre.style.cssText = "white-space:pre-wrap;margin:0;";
    overlay.append(close, heading, pre);
    document.body.appendChild(overlay);
  }
  // textContent: the message is shown as text, never parsed as HTML.
  overlay.querySelector("pre").textContent = String(message);
}

export function hideOverlay() {
  const overlay = document.getElementById(OVERLAY_ID);
  if (overlay) overlay.remove();
}

// ---- development: updates ----

let updating = Promise.resolve();

// Style sheets injected by CSS modules carry their file's absolute path in development; an
// update evaluates each of them again, so that a changed style sheet under islands/ applies.
async function refreshStyles(stamp) {
  const ids = [...document.querySelectorAll("style[data-zoruze-css]")].map((el) => el.getAttribute("data-zoruze-css"));
  await Promise.all(
    ids
      .filter((id) => id && id.startsWith("/"))
      .map((id) => import(withQuery("/@fs" + id.split("/").map(encodeURIComponent).join("/"), "t", stamp)).catch((err) => console.warn(`[zoruze] cannot refresh ${id}`, err))),
  );
}

async function applyUpdate() {
  const stamp = Date.now();
  const failures = [];
  await refreshStyles(stamp);
  for (const entry of islands.values()) {
    try {
      entry.impl = await importDefault(withQuery(entry.src, "t", stamp));
    } catch (err) {
      failures.push(err);
      continue;
    }
    for (const root of entry.roots) {
      try {
        render(h(entry.Proxy, root.props), root.el);
      } catch (err) {
        // A change that Preact cannot apply in place (hooks added or removed, say).
        console.warn("[zoruze] re-render failed, reloading", err);
        location.reload();
        return;
      }
    }
  }
  // Islands that were not yet on the page, or failed to load before, get their chance now.
  await hydrateIslands();
  if (failures.length === 0) hideOverlay();
  else if (!document.getElementById(OVERLAY_ID)) showOverlay(failures.map((e) => e.message || e).join("\n"));
}

export function handleMessage(msg) {
  if (!msg || typeof msg !== "object") return;
  if (msg.type === "reload") {
    location.reload();
  } else if (msg.type === "update") {
    updating = updating.then(applyUpdate, applyUpdate);
  } else if (msg.type === "error") {
    showOverlay(msg.message ?? "");
  }
}

function connect(path) {
  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  let delay = 250;
  let dropped = false;
  const open = () => {
    let socket;
    try {
      socket = new WebSocket(scheme + location.host + path);
    } catch {
      setTimeout(open, delay);
      return;
    }
    socket.addEventListener("open", () => {
      if (dropped) location.reload();
      delay = 250;
      document.documentElement.setAttribute("data-zoruze-hmr", "open");
    });
    socket.addEventListener("message", (event) => {
      let msg;
      try {
        msg = JSON.parse(event.data);
      } catch {
        return;
      }
      handleMessage(msg);
    });
    socket.addEventListener("close", () => {
      document.documentElement.removeAttribute("data-zoruze-hmr");
      dropped = true;
      setTimeout(open, delay);
      delay = Math.min(delay * 2, 5000);
    });
  };
  open();
}

const hmrMeta = document.querySelector('meta[name="zoruze-hmr"]');
if (hmrMeta) connect(hmrMeta.getAttribute("content") || "/__zoruze/hmr");
hydrateIslands();
