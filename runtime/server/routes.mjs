// File-system routes: turns the files under a routes directory into a table of URL patterns and
// matches request paths against it.
//
//   routes/index.tsx          → /
//   routes/about.tsx          → /about       (routes/about/index.tsx gives the same path)
//   routes/blog/[slug].tsx    → /blog/:slug  (one segment, passed as params.slug)
//   routes/docs/[...rest].tsx → /docs/*      (one or more segments, params.rest = "a/b")
//   routes/api/**             → request handlers instead of pages
//
// A static segment wins over a parameter, a parameter over a catch-all. When two files give the
// same pattern, `about.tsx` wins over `about/index.tsx`, then the extension listed first wins.

import { readdir, stat } from "node:fs/promises";
import path from "node:path";

/** Source extensions of route modules in development. */
export const SOURCE_EXTENSIONS = ["tsx", "ts", "jsx", "js", "mjs"];
/** The production server build writes every route as `.js`. */
export const BUILT_EXTENSIONS = ["js"];

const STATIC = 0;
const PARAM = 1;
const REST = 2;

/**
 * Parses one route file path, relative to the routes directory and written with "/", into a
 * route, or returns null when the file is not a route module.
 */
export function parseRouteFile(relPath, extensions = SOURCE_EXTENSIONS) {
  const parts = relPath.split("/").filter((p) => p !== "");
  if (parts.length === 0) return null;
  if (parts.some((p) => p.startsWith("."))) return null;
  const last = parts[parts.length - 1];
  const dot = last.lastIndexOf(".");
  if (dot <= 0) return null;
  const ext = last.slice(dot + 1);
  const extRank = extensions.indexOf(ext);
  if (extRank < 0) return null;
  const stem = last.slice(0, dot);
  if (stem.endsWith(".d")) return null; // declaration files hold no code
  const names = [...parts.slice(0, -1), stem];
  const fromIndex = names[names.length - 1] === "index";
  if (fromIndex) names.pop();

  const segments = [];
  for (let i = 0; i < names.length; i++) {
    const name = names[i];
    const rest = /^\[\.\.\.([^\]/]+)\]$/.exec(name);
    const param = /^\[([^\]/.][^\]/]*)\]$/.exec(name);
    if (rest) {
      if (i !== names.length - 1) return null; // a catch-all must be the last segment
      segments.push({ kind: REST, name: rest[1] });
    } else if (param) {
      segments.push({ kind: PARAM, name: param[1] });
    } else if (name.includes("[") || name.includes("]")) {
      return null;
    } else {
      segments.push({ kind: STATIC, name });
    }
  }
  const api = parts.length > 1 && parts[0] === "api";
  return {
    file: relPath,
    kind: api ? "api" : "page",
    segments,
    pattern: "/" + segments.map(segmentText).join("/"),
    fromIndex,
    extRank,
  };
}

function segmentText(s) {
  if (s.kind === STATIC) return s.name;
  if (s.kind === PARAM) return ":" + s.name;
  return "*" + s.name;
}

/** Orders routes so that the first one that matches a path is the most specific one. */
export function compareRoutes(a, b) {
  const n = Math.max(a.segments.length, b.segments.length);
  for (let i = 0; i < n; i++) {
    const sa = a.segments[i];
    const sb = b.segments[i];
    if (!sa || !sb) {
      // The shorter pattern ends here; a catch-all after it still needs a segment, so the
      // order between them does not change what matches. Shorter first keeps it stable.
      return (sa ? 1 : 0) - (sb ? 1 : 0);
    }
    if (sa.kind !== sb.kind) return sa.kind - sb.kind;
    if (sa.kind === STATIC && sa.name !== sb.name) return sa.name < sb.name ? -1 : 1;
  }
  if (a.fromIndex !== b.fromIndex) return a.fromIndex ? 1 : -1;
  if (a.extRank !== b.extRank) return a.extRank - b.extRank;
  return a.file < b.file ? -1 : a.file > b.file ? 1 : 0;
}

/** Builds the ordered table from a list of relative file paths. */
export function buildRouteTable(relPaths, extensions = SOURCE_EXTENSIONS) {
  const routes = [];
  for (const rel of relPaths) {
    const route = parseRouteFile(rel, extensions);
    if (route) routes.push(route);
  }
  routes.sort(compareRoutes);
  return routes;
}

/** Lists every file under `dir` (relative paths with "/"), following directory links. */
export async function listFiles(dir) {
  const out = [];
  async function walk(abs, rel, depth) {
    if (depth > 32) return; // a cycle of directory links ends here
    let entries;
    try {
      entries = await readdir(abs, { withFileTypes: true });
    } catch (err) {
      // A missing routes directory is an empty table; an unreadable one is an error.
      if (rel === "" && err.code !== "ENOENT" && err.code !== "ENOTDIR") throw err;
      return;
    }
    for (const e of entries) {
      const childAbs = path.join(abs, e.name);
      const childRel = rel ? rel + "/" + e.name : e.name;
      let isDir = e.isDirectory();
      if (e.isSymbolicLink()) {
        try {
          isDir = (await stat(childAbs)).isDirectory();
        } catch {
          continue;
        }
      }
      if (isDir) await walk(childAbs, childRel, depth + 1);
      else out.push(childRel);
    }
  }
  await walk(dir, "", 0);
  return out;
}

/** Scans a routes directory into a route table; a missing directory gives an empty table. */
export async function scanRoutes(dir, extensions = SOURCE_EXTENSIONS) {
  return buildRouteTable(await listFiles(dir), extensions);
}

/**
 * Finds the route for a URL path (not decoded). Returns { route, params } or null; a path with
 * a malformed percent escape matches nothing.
 */
export function matchRoute(table, pathname) {
  let parts;
  try {
    parts = pathname
      .split("/")
      .filter((p) => p !== "")
      .map((p) => decodeURIComponent(p));
  } catch {
    return null;
  }
  for (const route of table) {
    const params = matchSegments(route.segments, parts);
    if (params) return { route, params };
  }
  return null;
}

function matchSegments(segments, parts) {
  const params = {};
  for (let i = 0; i < segments.length; i++) {
    const s = segments[i];
    if (s.kind === REST) {
      if (i >= parts.length) return null;
      params[s.name] = parts.slice(i).join("/");
      return params;
    }
    if (i >= parts.length) return null;
    if (s.kind === STATIC) {
      if (parts[i] !== s.name) return null;
    } else {
      params[s.name] = parts[i];
    }
  }
  return segments.length === parts.length ? params : null;
}
