import assert from "node:assert/strict";
import { test } from "node:test";
import { requestUrl, requestVersion } from "../server/app.mjs";

test("request URLs keep the path as sent and survive odd Host headers", () => {
  const cases = [
    ["/about?x=1", "127.0.0.1:3000", "http://127.0.0.1:3000/about?x=1"],
    ["//about", "127.0.0.1:3000", "http://127.0.0.1:3000//about"],
    ["/a%20b", "example.test", "http://example.test/a%20b"],
    ["/c", "Example.TEST:8080", "http://example.test:8080/c"],
    ["//evil.test/x", "example.test", "http://example.test//evil.test/x"],
    ["/x", "bad host/with path", "http://127.0.0.1/x"],
    ["/x", undefined, "http://127.0.0.1/x"],
    ["http://other.test/y", "127.0.0.1", "http://other.test/y"],
    ["", "h.test", "http://h.test/"],
  ];
  for (const [target, host, expected] of cases) {
    assert.equal(requestUrl({ url: target, headers: host === undefined ? {} : { host } }).href, expected, target);
  }
});

test("the SSR version is the header's leading number", () => {
  const cases = [
    ["7", "7"],
    ["12, 3", "12"],
    [" 4", "4"],
    [["5", "9"], "5"],
    [undefined, "0"],
    ["x1", "0"],
    ["", "0"],
  ];
  for (const [value, expected] of cases) {
    assert.equal(requestVersion(value === undefined ? {} : { "x-zoruze-ssr-version": value }), expected, String(value));
  }
});
