#!/usr/bin/env python3
"""Serves the browser build's folder over HTTP with the types browsers insist on (wasm streams only
as application/wasm) and no caching by the browser itself: the page's service worker keeps its own
versioned copy.

    web_serve.py FOLDER [--port N] [--host ADDRESS]
"""
import argparse
import functools
import http.server
import socket
import sys

TYPES = {
    ".wasm": "application/wasm",
    ".js": "text/javascript",
    ".mjs": "text/javascript",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".html": "text/html",
    ".png": "image/png",
    ".svg": "image/svg+xml",
}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


def addresses_to_show(host, port):
    if host != "0.0.0.0":
        return [f"http://{'localhost' if host == '127.0.0.1' else host}:{port}/"]
    shown = [f"http://localhost:{port}/"]
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.connect(("10.255.255.255", 1))  # no packet is sent: this only picks the outgoing address
            shown.append(f"http://{s.getsockname()[0]}:{port}/")
    except OSError:
        pass
    return shown


def main():
    parser = argparse.ArgumentParser(description="Serve the browser build.")
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()
    handler = functools.partial(Handler, directory=args.folder)
    try:
        server = http.server.ThreadingHTTPServer((args.host, args.port), handler)
    except OSError as e:
        print(f"web_serve: cannot listen on {args.host}:{args.port}: {e.strerror}", file=sys.stderr)
        return 1
    for url in addresses_to_show(args.host, args.port):
        print(f"serving {args.folder} at {url}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
