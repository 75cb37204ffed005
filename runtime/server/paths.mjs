// Path helpers of the servers.

import path from "node:path";

/**
 * The development URL of a file: "/" and its path under the root, else "/@fs" followed by its
 * absolute path.
 */
export function devUrl(root, file) {
  const rel = path.relative(root, file);
  if (rel && !rel.startsWith("..") && !path.isAbsolute(rel)) return "/" + rel.split(path.sep).join("/");
  return "/@fs" + file.split(path.sep).join("/");
}

/**
 * The file under `dir` that a URL path below `prefix` names, or null when the path is not such
 * a name: empty, a malformed escape, or a ".", ".." or empty component, a backslash or NUL.
 */
export function assetFile(dir, prefix, pathname) {
  if (!pathname.startsWith(prefix)) return null;
  let rel;
  try {
    rel = decodeURIComponent(pathname.slice(prefix.length));
  } catch {
    return null;
  }
  const parts = rel.split("/");
  if (rel === "" || rel.includes("\0") || rel.includes("\\")) return null;
  if (parts.some((p) => p === ".." || p === "." || p === "")) return null;
  return path.join(dir, ...parts);
}
