#!/usr/bin/env python3
"""A throw-away HTTP server on 127.0.0.1 for the online tests.

Prints "PORT <n>" once it listens, then serves until its standard input is
closed (the test ended or died) or --lifetime seconds have passed.

  /files/<name>          the file <root>/<name>
  /files/<name>?slow=1   the same, trickled slowly (for cancelling)
  /cut/<name>            promises the whole file, sends half, hangs up
  /status/<code>         answers <code> with the body "status <code>"
  /redirect/<path>       302 to /<path>
  /echo                  method, Content-Type, User-Agent and body of the request
  /hold?ms=<n>           answers after n ms; /stats tells the most held at once
  /endless               a body without a length that goes on (up to 256 MiB,
                         or ?mb=<n> MiB)
  /gzip?mb=<n>           n MiB of zeros sent gzip-compressed (Content-Encoding)
  /goto?url=<url>        302 to that address
Every request is logged to <root>/requests.log as
"<method> <path> | <User-Agent> | <Accept> | <Content-Type>".
"""
import argparse
import os
import zlib
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

from serve_local import serve

ROOT = "."
LOCK = threading.Lock()
HELD = 0
MAX_HELD = 0


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _log(self):
        line = "%s %s | %s | %s | %s\n" % (
            self.command, self.path, self.headers.get("User-Agent", ""),
            self.headers.get("Accept", ""), self.headers.get("Content-Type", ""))
        with LOCK:
            with open(os.path.join(ROOT, "requests.log"), "a") as log:
                log.write(line)

    def _send(self, code, body, extra=()):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def _file(self, name):
        path = os.path.join(ROOT, os.path.basename(name))
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def do_POST(self):
        self.do_GET()

    def do_GET(self):
        global HELD, MAX_HELD
        self._log()
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        path = url.path
        if path.startswith("/files/"):
            data = self._file(path[len("/files/"):])
            if data is None:
                return self._send(404, b"missing")
            if "slow" not in query:
                return self._send(200, data)
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                for i in range(0, len(data), 2048):
                    self.wfile.write(data[i:i + 2048])
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass
            return
        if path.startswith("/cut/"):
            data = self._file(path[len("/cut/"):]) or b""
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            return self._send(code, b"status %d" % code)
        if path.startswith("/redirect/"):
            return self._send(302, b"", [("Location", "/" + path[len("/redirect/"):])])
        if path == "/echo":
            text = "method=%s\ncontent-type=%s\nuser-agent=%s\nbody=%s" % (
                self.command, self.headers.get("Content-Type", ""),
                self.headers.get("User-Agent", ""), body.decode("latin-1"))
            return self._send(200, text.encode("latin-1"))
        if path == "/hold":
            with LOCK:
                HELD += 1
                MAX_HELD = max(MAX_HELD, HELD)
            time.sleep(int(query.get("ms", ["200"])[0]) / 1000.0)
            with LOCK:
                HELD -= 1
            return self._send(200, b"held")
        if path == "/gzip":
            mib = int(query.get("mb", ["64"])[0])
            packer = zlib.compressobj(9, zlib.DEFLATED, 31)
            zero = b"\0" * (1 << 20)
            data = b"".join(packer.compress(zero) for _ in range(mib)) + packer.flush()
            return self._send(200, data, [("Content-Encoding", "gzip")])
        if path == "/goto":
            return self._send(302, b"", [("Location", query.get("url", ["/"])[0])])
        if path == "/endless":
            self.send_response(200)
            self.end_headers()
            chunk = b"\0" * 65536
            try:
                for _ in range(int(query.get("mb", ["256"])[0]) * 16):
                    self.wfile.write(chunk)
            except OSError:
                pass
            self.close_connection = True
            return
        if path == "/stats":
            with LOCK:
                return self._send(200, b"max_held=%d" % MAX_HELD)
        return self._send(404, b"missing")


def main():
    global ROOT
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--lifetime", type=float, default=120.0)
    args = parser.parse_args()
    ROOT = args.root
    serve(Handler, args.lifetime)


if __name__ == "__main__":
    main()
