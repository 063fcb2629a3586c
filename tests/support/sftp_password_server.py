#!/usr/bin/env python3
"""An SFTP server that takes one user name and password (asyncssh), serving
its own folder as "/". Prints READY when it listens.
Usage: sftp_password_server.py --port P --root DIR --user U --password PW --host-key FILE [--crafted]
With --crafted, a folder named "crafted" lists besides its own entries a file
"nul\0name" (a name holding NUL), a folder named "huge" lists only a file
"big" of 2^64-1 bytes, REALPATH echoes the path it is given unresolved, and
each folder listed is written to the standard output ("LISTDIR <path>")."""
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
    ap.add_argument('--crafted', action='store_true')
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

        def realpath(self, path):
            return path if args.crafted else super().realpath(path)

        def listdir(self, path):
            if args.crafted:
                print('LISTDIR ' + path.decode('utf-8', 'replace'), flush=True)
            names = list(super().listdir(path))
            folder = path.rstrip(b'/').rsplit(b'/', 1)[-1]
            if args.crafted and folder == b'crafted':
                names.append(asyncssh.SFTPName(b'nul\x00name', attrs=asyncssh.SFTPAttrs(
                    type=asyncssh.FILEXFER_TYPE_REGULAR, size=5, permissions=0o100644, atime=0, mtime=0)))
            if args.crafted and folder == b'huge':
                names = [asyncssh.SFTPName(b'big', attrs=asyncssh.SFTPAttrs(
                    type=asyncssh.FILEXFER_TYPE_REGULAR, size=2 ** 64 - 1, permissions=0o100644, atime=0, mtime=0))]
            return names

    async def serve():
        await asyncssh.create_server(Server, '127.0.0.1', args.port, server_host_keys=[args.host_key],
                                     sftp_factory=RootedSFTP)
        print('READY', flush=True)
        await asyncio.Event().wait()

    asyncio.run(serve())


if __name__ == '__main__':
    sys.exit(main())
