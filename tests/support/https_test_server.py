#!/usr/bin/env python3
"""An HTTP or HTTPS server for the network tests (run through TestServer).

  https_test_server.py --port N [--host 127.0.0.1] [--cert FILE --key FILE]
                       [--handlers FILE.py] [--fault PATH=F1,F2,...]...
                       [--requests FILE.jsonl]

Every request is first written as one JSON line to --requests (n: its
number, method, path, query, headers, body as UTF-8 text) and then answered
by the first of:
  - a scripted fault of its path (--fault /post=fail,fail): each request to
    the path takes the next fault; once they are used up it is answered
    normally. Faults: fail (500), drop (closed without an answer), 404,
    garbage (bytes that are no HTTP, then closed), delay:<ms> (then answered
    normally), status:<code>, redirect:<url> (302 to it), redirect307:<url>
    (307 to it), endless (200 and a body without end, 64 KiB chunks, until
    the client goes away), trickle (200 and a body without end, a byte
    every 100 ms);
  - the handlers file: a python file with handle(request) that returns None
    (not mine) or (status, {header: value}, body): the body bytes, or an
    iterable of byte chunks sent chunked as they come; request has
    .method .path .query .headers (dict) .body (bytes) .n (its number) and
    .count (requests to this path so far, this one included);
  - the default: 200, "echo <method> <path>\\n" + the request body.
With --cert and --key it speaks HTTPS. "READY" is printed once it listens.
"""
import argparse
import importlib.util
import json
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

lock = threading.Lock()
faults = {}
counts = {}
total = [0]
args = None
handlers = None


class Request:
    pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *a):
        sys.stdout.write("%s %s\n" % (self.address_string(), fmt % a))
        sys.stdout.flush()

    def _serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        parts = urlsplit(self.path)
        path = parts.path if not self.path.startswith("http") else self.path
        with lock:
            total[0] += 1
            counts[path] = counts.get(path, 0) + 1
            queue = faults.get(path, [])
            fault = queue.pop(0) if queue else None
            req = Request()
            req.method, req.path, req.query = self.command, path, parts.query
            req.headers = {k: v for k, v in self.headers.items()}
            req.body, req.n, req.count = body, total[0], counts[path]
            if args.requests:
                with open(args.requests, "a", encoding="utf-8") as f:
                    f.write(json.dumps({"n": req.n, "method": req.method, "path": path, "query": req.query,
                                        "headers": req.headers,
                                        "body": body.decode("utf-8", "replace")}) + "\n")
        if fault:
            if fault.startswith("delay:"):
                time.sleep(int(fault[6:]) / 1000.0)
            elif fault == "drop":
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            elif fault == "garbage":
                self.wfile.write(b"\x00\x01garbage that is no HTTP\r\n\r\n")
                self.wfile.flush()
                self.close_connection = True
                return
            elif fault == "fail":
                return self._answer(500, {}, b"scripted failure\n")
            elif fault == "404":
                return self._answer(404, {}, b"not found\n")
            elif fault.startswith("status:"):
                return self._answer(int(fault[7:]), {}, b"scripted status\n")
            elif fault.startswith("redirect:"):
                return self._answer(302, {"Location": fault[9:]}, b"")
            elif fault.startswith("redirect307:"):
                return self._answer(307, {"Location": fault[12:]}, b"")
            elif fault == "endless":
                return self._endless(b"x" * 65536, 0)
            elif fault == "trickle":
                return self._endless(b"x", 0.1)
        if handlers is not None:
            result = handlers.handle(req)
            if result is not None:
                return self._answer(*result)
        self._answer(200, {}, ("echo %s %s\n" % (self.command, path)).encode() + body)

    def _endless(self, chunk, pause):
        def chunks():
            while True:
                yield chunk
                if pause:
                    time.sleep(pause)
        self._answer(200, {}, chunks())

    def _stream(self, status, headers, chunks):
        self.close_connection = True
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        try:
            for chunk in chunks:
                self.wfile.write(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        except OSError:  # the client went away
            pass

    def _answer(self, status, headers, body):
        if not isinstance(body, (bytes, bytearray)):
            return self._stream(status, headers, body)
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PROPFIND = do_PROPPATCH = do_MKCOL = do_MOVE = do_COPY = _serve


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, host, port):
        self.address_family = socket.AF_INET6 if ":" in host else socket.AF_INET
        super().__init__((host, port), Handler)


def main():
    global args, handlers
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--handlers")
    p.add_argument("--fault", action="append", default=[])
    p.add_argument("--requests")
    args = p.parse_args()
    for fault in args.fault:
        path, _, items = fault.partition("=")
        faults[path] = [i for i in items.split(",") if i]
    if args.handlers:
        found = importlib.util.spec_from_file_location("test_handlers", args.handlers)
        handlers = importlib.util.module_from_spec(found)
        found.loader.exec_module(handlers)
    server = Server(args.host, args.port)
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print("READY", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
