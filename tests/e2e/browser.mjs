// Helpers shared by the browser tests: Debian's chromium driven by playwright-core with a fresh
// profile, bounded waits for child processes, and file helpers.

import { spawn } from "node:child_process";
import { access, mkdtemp, rm } from "node:fs/promises";
import net from "node:net";
import os from "node:os";
import path from "node:path";

export const CHROMIUM = process.env.ZORUZE_CHROMIUM || "/usr/bin/chromium";
export const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];
export const STEP_MS = 15_000;

/** Why the browser cannot run here, or null when it can. */
export async function browserUnavailable() {
  try {
    await access(CHROMIUM);
  } catch {
    return `no chromium at ${CHROMIUM} (apt-get install -y chromium, or ZORUZE_E2E=1 scripts/setup.sh)`;
  }
  try {
    await import("playwright-core");
  } catch {
    return "playwright-core is not installed (cd tests/e2e && npm install)";
  }
  return null;
}

/** Starts chromium with a fresh user-data directory; `close()` ends it and removes the profile. */
export async function launchBrowser() {
  const { chromium } = await import("playwright-core");
  const profile = await mkdtemp(path.join(os.tmpdir(), "zoruze-e2e-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    timeout: STEP_MS,
  });
  context.setDefaultTimeout(STEP_MS);
  return {
    context,
    async close() {
      await context.close().catch(() => {});
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/** A TCP port that was free a moment ago. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

/**
 * Runs a command in its own process group, collecting its output. `waitFor(re, ms)` waits for
 * a match in standard output; `exited(ms)` for the exit status; `kill()` ends the whole group
 * (the command's own children included).
 */
export function run(cmd, args, { cwd, env = {} } = {}) {
  const child = spawn(cmd, args, {
    cwd,
    env: { ...process.env, ...env },
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  let out = "";
  let err = "";
  let status;
  const done = new Promise((resolve) => {
    child.on("error", (e) => {
      err += String(e);
      status = -1;
      resolve(status);
    });
    child.on("exit", (code, signal) => {
      status = code ?? signal;
      resolve(status);
    });
  });
  child.stdout.on("data", (d) => (out += d));
  child.stderr.on("data", (d) => (err += d));
  return {
    child,
    stdout: () => out,
    stderr: () => err,
    async waitFor(re, ms = STEP_MS) {
      const deadline = Date.now() + ms;
      while (Date.now() < deadline) {
        const m = re.exec(out);
        if (m) return m;
        if (status !== undefined) return null;
        await new Promise((r) => setTimeout(r, 50));
      }
      return null;
    },
    async exited(ms = STEP_MS) {
      let timer;
      const timeout = new Promise((resolve) => (timer = setTimeout(() => resolve("timeout"), ms)));
      const result = await Promise.race([done, timeout]);
      clearTimeout(timer);
      return result;
    },
    kill() {
      try {
        process.kill(-child.pid, "SIGKILL");
      } catch {
        // already gone
      }
    },
  };
}

/** Polls `check` until it returns a truthy value, for at most `ms`. */
export async function eventually(check, ms = STEP_MS, what = "condition") {
  const deadline = Date.now() + ms;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what} not met within ${ms} ms (last: ${last})`);
}
