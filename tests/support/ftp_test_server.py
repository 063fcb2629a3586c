#!/usr/bin/python3
"""An FTP server for the FTP client tests: MLSD, MFMT, SITE CHMOD,
multi-line replies, and (with --refuse-rest1) a server that takes
"REST 0" but refuses "REST 1". One user with full rights on --root.
Prints READY once it listens."""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--root", required=True)
    p.add_argument("--user", default="tester")
    p.add_argument("--password", default="secret")
    p.add_argument("--refuse-rest1", action="store_true")
    p.add_argument("--masquerade", default=None, help="address announced in PASV replies")
    a = p.parse_args()

    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.root, perm="elradfmwMT")

    class Handler(FTPHandler):
        def ftp_REST(self, line):
            if a.refuse_rest1 and line.strip() == "1":
                self.respond("501 Restart position refused.")
                return
            return FTPHandler.ftp_REST(self, line)

    Handler.authorizer = auth
    Handler.permit_foreign_addresses = True
    Handler.use_gmt_times = False
    if a.masquerade:
        Handler.masquerade_address = a.masquerade
    server = FTPServer((a.host, a.port), Handler)
    print("READY", flush=True)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
