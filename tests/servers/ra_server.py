#!/usr/bin/env python3
"""A stand-in achievements service on 127.0.0.1 for the achievement tests.

Prints "PORT <n>" once it listens, then serves until its standard input is
closed (the test ended or died) or --lifetime seconds have passed.

It answers the form-encoded POSTs to /dorequest.php the achievements library
sends (login2 with password or token, gameid, patch, startsession,
awardachievement, ping) for one account and one game, and serves badge and
avatar pictures as small PNGs:

  account   "alice", password "correct horse", token "tok-alice"; the token
            "tok-expired" is answered as expired
  game      id 7, "Key Tester", known by the MD5 of the --rom file; three
            achievements reading work RAM byte 0x1000 (the keys the test ROM
            copies there): 101 "First Press" (1 point, A), 102 "Two Buttons"
            (5 points, B), 103 "Never" (10 points, never met); with --hold N
            also 104 "Hold On" (2 points, A and B held together for N frames)

<root>/behaviour, read on every request, changes the answers: one line per
request kind ("login2", "gameid", "patch", "startsession", "awardachievement",
"ping", "image") followed by "error" (HTTP 500), "slow" (3 s late), "silent"
(holds the connection without an answer until the server stops), "down"
(hangs up without an answer) or "refuse" (a JSON failure from the service).
<root>/unlocked may list achievement ids the account already has.
Every request is logged to <root>/requests.log as "<method> <path> <kind>
<params>", with the password and token replaced by "*".
"""
import argparse
import hashlib
import json
import os
import struct
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler

from serve_local import serve

ROOT = "."
GAME_MD5 = ""
LOCK = threading.Lock()

USER = "alice"
PASSWORD = "correct horse"
TOKEN = "tok-alice"
EXPIRED_TOKEN = "tok-expired"
GAME_ID = 7

ACHIEVEMENTS = [
    {"ID": 101, "Title": "First Press", "Description": "Press A.", "Points": 1, "MemAddr": "0xH1000=1",
     "BadgeName": "00101"},
    {"ID": 102, "Title": "Two Buttons", "Description": "Press B.", "Points": 5, "MemAddr": "0xH1000=2",
     "BadgeName": "00102"},
    {"ID": 103, "Title": "Never", "Description": "Cannot happen.", "Points": 10, "MemAddr": "0xH1000=255",
     "BadgeName": "00103"},
]


def png(width, height, rgb):
    """A solid-colour RGB PNG."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


def picture_colour(name):
    digest = hashlib.md5(name.encode()).digest()
    return digest[0], digest[1], digest[2]


def behaviour(kind):
    try:
        with open(os.path.join(ROOT, "behaviour")) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2 and parts[0] == kind:
                    return parts[1]
    except OSError:
        pass
    return ""


def unlocked_ids():
    try:
        with open(os.path.join(ROOT, "unlocked")) as f:
            return [int(x) for x in f.read().split()]
    except (OSError, ValueError):
        return []


def user_record():
    return {"Success": True, "User": USER, "DisplayName": "Alice", "Token": TOKEN, "Score": 120,
            "SoftcoreScore": 5, "Messages": 0}


def answer(kind, params):
    """The service's JSON answer as (status, object)."""
    if kind == "login2":
        if params.get("u") != USER:
            return 401, {"Success": False, "Error": "Unknown user.", "Code": "invalid_credentials"}
        if "p" in params:
            if params["p"] != PASSWORD:
                return 401, {"Success": False, "Error": "Invalid User/Password combination.",
                             "Code": "invalid_credentials"}
            return 200, user_record()
        if params.get("t") == EXPIRED_TOKEN:
            return 401, {"Success": False, "Error": "The access token has expired.", "Code": "expired_token"}
        if params.get("t") != TOKEN:
            return 401, {"Success": False, "Error": "Invalid token.", "Code": "invalid_credentials"}
        return 200, user_record()
    if kind == "gameid":
        return 200, {"Success": True, "GameID": GAME_ID if params.get("m") == GAME_MD5 else 0}
    if params.get("u") != USER or params.get("t") != TOKEN:
        return 401, {"Success": False, "Error": "Not signed in.", "Code": "invalid_credentials"}
    if kind == "patch":
        achievements = [dict(a, Flags=3, Author="tester", Created=1700000000, Modified=1700000000)
                        for a in ACHIEVEMENTS]
        return 200, {"Success": True, "PatchData": {
            "ID": GAME_ID, "Title": "Key Tester", "ConsoleID": 5, "ImageIcon": "/Images/000007.png",
            "RichPresencePatch": "", "Achievements": achievements, "Leaderboards": []}}
    if kind == "startsession":
        now = int(time.time())
        unlocks = [{"ID": i, "When": now} for i in unlocked_ids()]
        return 200, {"Success": True, "Unlocks": unlocks, "HardcoreUnlocks": [], "ServerNow": now}
    if kind == "awardachievement":
        return 200, {"Success": True, "Score": 121, "SoftcoreScore": 5,
                     "AchievementID": int(params.get("a", "0")), "AchievementsRemaining": 2}
    if kind == "ping":
        return 200, {"Success": True}
    return 200, {"Success": False, "Error": "Unknown request."}


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _log(self, kind, params):
        shown = " ".join("%s=%s" % (k, "*" if k in ("p", "t") else v) for k, v in sorted(params.items()))
        with LOCK:
            with open(os.path.join(ROOT, "requests.log"), "a") as log:
                log.write("%s %s %s %s\n" % (self.command, urllib.parse.urlsplit(self.path).path, kind, shown))

    def _send(self, code, body, content_type="application/json"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _misbehave(self, kind):
        """Applies the behaviour file; True when the answer was handled."""
        how = behaviour(kind)
        if how == "slow":
            time.sleep(3)
        elif how == "silent":
            threading.Event().wait()  # until the server stops
            return True
        elif how == "down":
            self.close_connection = True
            return True
        elif how == "error":
            self._send(500, b"<html>Internal Server Error</html>", "text/html")
            return True
        return False

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length).decode("utf-8") if length else ""
        url = urllib.parse.urlsplit(self.path)
        params = dict(urllib.parse.parse_qsl(url.query))
        params.update(dict(urllib.parse.parse_qsl(body, keep_blank_values=True)))
        kind = params.get("r", "")
        self._log(kind, params)
        if url.path != "/dorequest.php":
            return self._send(404, b"missing", "text/plain")
        if self._misbehave(kind):
            return
        if behaviour(kind) == "refuse":
            return self._send(200, json.dumps({"Success": False, "Error": "Refused by the test."}).encode())
        status, reply = answer(kind, params)
        self._send(status, json.dumps(reply).encode())

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        self._log("image", {})
        if self._misbehave("image"):
            return
        name = os.path.basename(path)
        folder = os.path.basename(os.path.dirname(path))
        if folder not in ("Badge", "Images", "UserPic") or not name.endswith(".png") or "missing" in name:
            return self._send(404, b"missing", "text/plain")
        self._send(200, png(8, 8, picture_colour(name)), "image/png")


def main():
    global ROOT, GAME_MD5
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--rom", required=True)
    parser.add_argument("--lifetime", type=float, default=120.0)
    parser.add_argument("--hold", type=int, default=0)
    args = parser.parse_args()
    ROOT = args.root
    if args.hold > 0:
        ACHIEVEMENTS.append({"ID": 104, "Title": "Hold On", "Description": "Hold A and B.", "Points": 2,
                             "MemAddr": "0xH1000=3.%d." % args.hold, "BadgeName": "00104"})
    with open(args.rom, "rb") as f:
        GAME_MD5 = hashlib.md5(f.read()).hexdigest()
    serve(Handler, args.lifetime)


if __name__ == "__main__":
    main()
