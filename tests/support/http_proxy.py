#!/usr/bin/env python3
"""A forwarding HTTP proxy with basic authentication for the network tests.

  http_proxy.py --port N [--user U --password P] [--requests FILE.jsonl]

Forwards absolute-URI requests (http) and tunnels CONNECT (https). With
--user, every request must carry "Proxy-Authorization: Basic ..." of that
user and password, else it gets 407 with a Proxy-Authenticate challenge.
Each request is written as a JSON line (method, target, authorized) to
--requests. "READY" is printed once it listens.
"""
import argparse
import base64
import json
import select
import socket
import socketserver
import sys
import threading

args = None
lock = threading.Lock()


def record(method, target, authorized):
    if args.requests:
        with lock, open(args.requests, "a", encoding="utf-8") as f:
            f.write(json.dumps({"method": method, "target": target, "authorized": authorized}) + "\n")


def connect(host, port):
    # Names under "localhost" are the loopback host (as the clients resolve
    # them), whatever the system's resolver knows.
    host = host.strip("[]")
    if host == "localhost" or host.endswith(".localhost"):
        host = "127.0.0.1"
    return socket.create_connection((host, int(port)))


def read_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            return None, b""
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), rest


class ProxyHandler(socketserver.BaseRequestHandler):
    def handle(self):
        client = self.request
        head, rest = read_head(client)
        if head is None:
            return
        lines = head.split("\r\n")
        method, target, version = lines[0].split(" ", 2)
        headers = {}
        for line in lines[1:]:
            k, _, v = line.partition(":")
            headers[k.strip().lower()] = v.strip()
        authorized = True
        if args.user:
            expected = "Basic " + base64.b64encode(("%s:%s" % (args.user, args.password)).encode()).decode()
            authorized = headers.get("proxy-authorization") == expected
        record(method, target, authorized)
        if not authorized:
            client.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                           b"Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        if method == "CONNECT":
            host, _, port = target.rpartition(":")
            upstream = connect(host, port)
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            if rest:
                upstream.sendall(rest)
            self.pipe(client, upstream)
            return
        # http://host:port/path -> forwarded with the path alone
        url = target[len("http://"):]
        hostport, _, path = url.partition("/")
        host, _, port = hostport.rpartition(":") if ":" in hostport else (hostport, "", "80")
        upstream = connect(host, port)
        out = ["%s /%s %s" % (method, path, version)]
        for line in lines[1:]:
            if not line.lower().startswith(("proxy-authorization:", "proxy-connection:", "connection:")):
                out.append(line)
        out.append("Connection: close")
        upstream.sendall(("\r\n".join(out) + "\r\n\r\n").encode("latin-1") + rest)
        self.pipe(client, upstream)

    @staticmethod
    def pipe(a, b):
        socks = [a, b]
        try:
            while True:
                readable, _, _ = select.select(socks, [], [], 30)
                if not readable:
                    return
                for s in readable:
                    data = s.recv(65536)
                    if not data:
                        return
                    (b if s is a else a).sendall(data)
        finally:
            b.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--user")
    p.add_argument("--password", default="")
    p.add_argument("--requests")
    args = p.parse_args()
    server = Server((args.host, args.port), ProxyHandler)
    print("READY", flush=True)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
