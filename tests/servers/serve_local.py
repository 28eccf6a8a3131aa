"""Runs a test server on 127.0.0.1: prints "PORT <n>" once it listens, then
serves until its standard input is closed (the test ended or died) or
`lifetime` seconds have passed, whichever comes first."""
import os
import sys
import threading
import time
from http.server import ThreadingHTTPServer


def serve(handler, lifetime):
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()

    def stop_when_stdin_closes():
        try:
            sys.stdin.read()
        except OSError:
            pass
        os._exit(0)

    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    time.sleep(lifetime)
    os._exit(0)
