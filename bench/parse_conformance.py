#!/usr/bin/env python3
"""Acceptance of the parser on the conformance corpora, measured with parse_check.

    bench/parse_conformance.py BUILD/bench/parse_check [--corpora t262-pass,...] [--show N]

Reads $CONF_WORK/corpora/<corpus>/manifest.json (default CONF_WORK=/tmp/conformance): each
entry's file is valid (must parse), invalid (must be rejected) or either. Prints per corpus the
files, the wrongly rejected and wrongly accepted counts and the score.
"""
import json
import os
import subprocess
import sys


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    tool = args[0]
    corpora = "t262-pass,t262-fail,t262-early,pkg-js,pkg-ts,pkg-tsx"
    show = 0
    i = 1
    while i < len(args):
        if args[i] == "--corpora":
            corpora = args[i + 1]
            i += 2
        elif args[i] == "--show":
            show = int(args[i + 1])
            i += 2
        else:
            i += 1
    work = os.environ.get("CONF_WORK", "/tmp/conformance")
    for corpus in corpora.split(","):
        base = os.path.join(work, "corpora", corpus)
        manifest = json.load(open(os.path.join(base, "manifest.json")))
        entries = manifest["entries"]
        paths = [os.path.join(base, "files", e["file"]) for e in entries]
        out = subprocess.run([tool], input="\n".join(paths), capture_output=True, text=True).stdout
        result = {}
        for line in out.splitlines():
            if line.startswith("ok "):
                result[line[3:]] = None
            elif line.startswith("error "):
                path, _, msg = line[6:].partition(": ")
                result[path] = msg
        bad_reject, bad_accept, good = [], [], 0
        for e, p in zip(entries, paths):
            accepted = p in result and result[p] is None
            if e["expect"] == "valid" and not accepted:
                bad_reject.append((p, result.get(p)))
            elif e["expect"] == "invalid" and accepted:
                bad_accept.append((p, None))
            else:
                good += 1
        n = len(entries)
        print(f"{corpus}: {n} files, {len(bad_reject)} valid rejected, {len(bad_accept)} invalid "
              f"accepted, score {100.0 * good / max(n, 1):.1f}%")
        for p, msg in (bad_reject + bad_accept)[:show]:
            print(f"  {p}: {msg if msg else 'accepted'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
