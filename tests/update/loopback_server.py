#!/usr/bin/env python3
"""HTTPS test server for the updater tests: 127.0.0.1 on a port the system picks.

Usage: loopback_server.py CERT KEY ROOT HOST LOOKALIKE
Prints "READY <port> <pid>" once listening, serves the routes below and exits after 120 s.
Files under /files/ come from ROOT.
"""

import http.server
import json
import os
import ssl
import sys
import threading
import time

CERT, KEY, ROOT, HOST, LOOKALIKE = sys.argv[1:6]
LIFETIME = 120


def feed(version="9.0.0", **extra):
    body = {"version": version, "downloadUrl": "https://%s/files/Velkano.deb" % HOST}
    body.update(extra)
    return json.dumps(body).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status not in (204, 304):
            self.wfile.write(body)

    def redirect(self, location):
        self.send(302, b"moved", [("Location", location)])

    def do_GET(self):
        port = self.server.server_address[1]
        path = self.path.split("?")[0]
        if path == "/feed/ok":
            return self.send(200, feed(url="https://%s/velkano" % HOST, notes_en="First\nSecond"))
        if path == "/feed/big":
            return self.send(200, feed(notes_en="x" * (70 * 1024)))
        if path == "/feed/no-download":
            return self.send(200, json.dumps({"version": "9.0.0"}).encode())
        if path == "/feed/http-download":
            return self.send(200, json.dumps(
                {"version": "9.0.0", "downloadUrl": "http://%s/files/Velkano.deb" % HOST}).encode())
        if path == "/feed/foreign-url":
            return self.send(200, feed(url="https://elsewhere.example.org/velkano"))
        if path.startswith("/status/"):
            return self.send(int(path[len("/status/"):]), b"status body")
        if path == "/redirect/subdomain":
            return self.redirect("https://cdn.%s:%d/feed/ok" % (HOST, port))
        if path == "/redirect/http":
            return self.redirect("http://%s:%d/feed/ok" % (HOST, port))
        if path == "/redirect/lookalike":
            return self.redirect("https://%s:%d/feed/ok" % (LOOKALIKE, port))
        if path.startswith("/redirect/chain/"):
            left = int(path[len("/redirect/chain/"):])
            target = "/feed/ok" if left <= 1 else "/redirect/chain/%d" % (left - 1)
            return self.redirect(target)
        if path == "/slow":
            time.sleep(5)
            return self.send(200, feed())
        if path.startswith("/redirect-files/http/"):
            return self.redirect("http://%s:%d/files/%s" % (HOST, port, path.split("/")[-1]))
        if path.startswith("/redirect-files/nolength/"):
            return self.redirect("/nolength/%s" % path.split("/")[-1])
        if path.startswith("/redirect-files/upper/"):
            return self.redirect("HTTPS://cdn.%s:%d/files/%s" % (HOST, port, path.split("/")[-1]))
        for prefix in ("/files/", "/nolength/", "/overlong/", "/trickle/"):
            if path.startswith(prefix):
                return self.file(prefix, path[len(prefix):])
        return self.send(404, b"no such route")

    def file(self, mode, name):
        if "/" in name or name.startswith("."):
            return self.send(404, b"bad name")
        full = os.path.join(ROOT, name)
        if not os.path.isfile(full):
            return self.send(404, b"missing")
        with open(full, "rb") as handle:
            body = handle.read()
        if mode == "/files/":
            return self.send(200, body)
        self.send_response(200)
        if mode == "/nolength/":
            self.send_header("Connection", "close")
            self.close_connection = True
        elif mode == "/overlong/":
            # Announces less than it sends; the client reads what was announced.
            self.send_header("Content-Length", str(len(body) // 2))
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if mode == "/trickle/":
            for start in range(0, len(body), 1024):
                self.wfile.write(body[start:start + 1024])
                self.wfile.flush()
                time.sleep(0.05)
        else:
            self.wfile.write(body)
        self.wfile.flush()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that hang up mid-transfer (cancelled downloads) are expected.
        pass


def main():
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    timer = threading.Timer(LIFETIME, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    print("READY %d %d" % (server.server_address[1], os.getpid()), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
