#!/usr/bin/env python3
"""What a first visit to the browser build downloads: each file of the page's folder, its size and
its gzip-compressed size (what a server sending gzip transfers), and the totals.

    web_size.py FOLDER [--json FILE]
"""
import gzip
import json
import pathlib
import sys


def sizes(folder):
    rows = []
    for path in sorted(pathlib.Path(folder).rglob("*")):
        if path.is_file():
            data = path.read_bytes()
            rows.append({"file": str(path.relative_to(folder)), "bytes": len(data),
                         "gzip": len(gzip.compress(data, compresslevel=9, mtime=0))})
    return rows


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--json"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = pathlib.Path(argv[1])
    if not (folder / "index.wasm").is_file():
        print(f"web_size: {folder} holds no build (index.wasm is missing)", file=sys.stderr)
        return 1
    rows = sizes(folder)
    total = {"bytes": sum(r["bytes"] for r in rows), "gzip": sum(r["gzip"] for r in rows)}
    width = max(len(r["file"]) for r in rows)
    print(f"{'file':<{width}}  {'bytes':>9}  {'gzip':>9}")
    for r in rows:
        print(f"{r['file']:<{width}}  {r['bytes']:>9}  {r['gzip']:>9}")
    print(f"{'total':<{width}}  {total['bytes']:>9}  {total['gzip']:>9}")
    print(f"compressed transfer of a first visit: {total['gzip'] / 1e6:.2f} MB (gzip)")
    if len(argv) == 4:
        pathlib.Path(argv[3]).write_text(json.dumps({"files": rows, "total": total}, indent=2) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
