#!/usr/bin/env python3
"""An SFTP server that takes one user name and password (asyncssh), serving
its own folder as "/". Prints READY when it listens.
Usage: sftp_password_server.py --port P --root DIR --user U --password PW --host-key FILE"""
import argparse
import asyncio
import sys

import asyncssh


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--port', type=int, required=True)
    ap.add_argument('--root', required=True)
    ap.add_argument('--user', required=True)
    ap.add_argument('--password', required=True)
    ap.add_argument('--host-key', required=True)
    args = ap.parse_args()

    class Server(asyncssh.SSHServer):
        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, password):
            return username == args.user and password == args.password

    class RootedSFTP(asyncssh.SFTPServer):
        def __init__(self, chan):
            super().__init__(chan, chroot=args.root.encode())

    async def serve():
        await asyncssh.create_server(Server, '127.0.0.1', args.port, server_host_keys=[args.host_key],
                                     sftp_factory=RootedSFTP)
        print('READY', flush=True)
        await asyncio.Event().wait()

    asyncio.run(serve())


if __name__ == '__main__':
    sys.exit(main())
