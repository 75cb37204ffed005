// Ends this process when the process that started it is gone. The zoruze commands kill their
// Node.js children when they end normally, but an interrupt ends them without clean-up, and a
// server left behind would keep its port.

const CHECK_MS = 1000;

export function exitWithParent() {
  const parent = process.ppid;
  const timer = setInterval(() => {
    if (process.ppid !== parent) process.exit(0);
  }, CHECK_MS);
  timer.unref();
}
