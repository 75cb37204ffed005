// HTML documents: a page component rendered with preact-render-to-string inside a full
// document, and the 404 and 500 pages.

import { h } from "preact";
import { renderToString } from "preact-render-to-string";
import { collectIslands } from "./island.mjs";

const ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

/** Escapes a text for use in HTML content and in quoted attribute values. */
export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

/**
 * A full HTML document.
 * - `body`: HTML text of the page's content;
 * - `title`: plain text of the title (omitted when empty);
 * - `runtimeSrc`: URL of the browser runtime module, or null for none;
 * - `hmrPath`: the HMR socket path given to the browser runtime in development, or null.
 */
export function renderDocument({ body, title = "", runtimeSrc = null, hmrPath = null }) {
  const head = ['<meta charset="utf-8">', '<meta name="viewport" content="width=device-width, initial-scale=1">'];
  if (title) head.push(`<title>${escapeHtml(title)}</title>`);
  if (hmrPath) head.push(`<meta name="zoruze-hmr" content="${escapeHtml(hmrPath)}">`);
  const tail = runtimeSrc ? `\n<script type="module" src="${escapeHtml(runtimeSrc)}"></script>` : "";
  return `<!DOCTYPE html>\n<html>\n<head>\n${head.join("\n")}\n</head>\n<body>\n${body}${tail}\n</body>\n</html>\n`;
}

/**
 * Renders a page component to a document. The runtime script is added when the page holds an
 * island, or always when `alwaysRuntime` is set (development, where it also runs HMR).
 * Returns { html, islands }.
 */
export function renderPage(Component, props, options = {}) {
  const { title = "", runtimeSrc = null, hmrPath = null, alwaysRuntime = false } = options;
  const { result: body, islands } = collectIslands(() => renderToString(h(Component, props)));
  const withRuntime = runtimeSrc && (alwaysRuntime || islands.length > 0);
  const html = renderDocument({ body, title, runtimeSrc: withRuntime ? runtimeSrc : null, hmrPath });
  return { html, islands };
}

/** The text of an error for a page: its stack when it has one, else its message. */
export function errorText(err) {
  if (err instanceof Error) return err.stack || `${err.name}: ${err.message}`;
  return String(err);
}

/** A 404 or 500 page; `detail` is plain text, shown preformatted. */
export function errorDocument(status, heading, detail = "", options = {}) {
  const pre = detail ? `\n<pre style="white-space:pre-wrap">${escapeHtml(detail)}</pre>` : "";
  return renderDocument({
    body: `<main>\n<h1>${status} ${escapeHtml(heading)}</h1>${pre}\n</main>`,
    title: `${status} ${heading}`,
    runtimeSrc: options.runtimeSrc ?? null,
    hmrPath: options.hmrPath ?? null,
  });
}
