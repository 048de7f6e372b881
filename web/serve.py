#!/usr/bin/python3
"""Serves the browser build (build/web/) on localhost, for playing and for the browser tests.

usage: serve.py [--port N] [--bind ADDR] FOLDER

Only files inside FOLDER are served; a file's .gz beside it goes out instead, with
Content-Encoding: gzip, to browsers that accept it. WebAssembly goes out as application/wasm
(browsers compile it while it downloads only then). Nothing is cached by the browser without
asking, so a rebuilt game is picked up on reload.
"""
import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".html": "text/html; charset=utf-8",
    }

    def send_head(self):
        path = self.translate_path(self.path)
        gz = path + ".gz"
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        if accepts and os.path.isfile(path) and os.path.isfile(gz) and os.path.getmtime(gz) >= os.path.getmtime(path):
            try:
                f = open(gz, "rb")
            except OSError:
                return super().send_head()
            st = os.fstat(f.fileno())
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(st.st_size))
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return f
        return super().send_head()

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, fmt, *args):
        if os.environ.get("LW_SERVE_LOG"):
            super().log_message(fmt, *args)


def main():
    ap = argparse.ArgumentParser(description="Serve the browser build on localhost.")
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--bind", default="127.0.0.1")
    ap.add_argument("folder")
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.folder, "index.html")):
        sys.exit(f"serve.py: {a.folder} has no index.html (build it with scripts/web --build-only)")
    handler = functools.partial(Handler, directory=os.path.abspath(a.folder))
    with http.server.ThreadingHTTPServer((a.bind, a.port), handler) as server:
        print(f"Little Wishes at http://localhost:{server.server_address[1]}/ (Ctrl-C stops)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
