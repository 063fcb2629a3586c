#!/usr/bin/python3
"""An FTP server that misbehaves on purpose, for the FTP client's bounds.
One connection at a time; every command received is printed as
"CMD <line>" and every data connection as "DATA <peer address>".

  --mode listing      LIST of any folder gives a file "ok.txt", a file
                      "../escape.txt" and a folder "../../updir"
  --mode nested       every folder holds a folder "sub" (without end)
  --mode endless-line the greeting is one line that never ends
  --mode endless-reply the greeting is a multi-line reply that never ends
  --mode drip         the greeting's lines come one every 0.2 s, without end
  --mode pasv-other   PASV names 127.0.0.2 (the data port listens on
                      127.0.0.1 only); LIST gives "ok.txt"
  --mode pasv-port    PASV names port 300*256+5
  --mode port-other   after PORT, LIST connects to the client's data port
                      from 127.0.0.2 (a host other than the server)
  --mode big-listing  LIST sends --listing-bytes bytes of entries
  --mode pieces       LIST sends the bytes of each --piece (hexadecimal) in
                      turn, 0.1 s apart; SIZE of any path answers 5

Prints READY once it listens."""
import argparse
import socket
import sys
import threading
import time

LINE = "-rw-r--r-- 1 u g 5 Jan 01  2020 {}\r\n"
DIR_LINE = "drwxr-xr-x 2 u g 0 Jan 01  2020 {}\r\n"


def log(text):
    print(text, flush=True)


class Session:
    def __init__(self, conn, mode, listing_bytes, pieces):
        self.conn = conn
        self.mode = mode
        self.listing_bytes = listing_bytes
        self.pieces = pieces
        self.data_listener = None
        self.file = conn.makefile("rb")

    def send(self, text):
        self.conn.sendall(text.encode("utf-8"))

    def greet(self):
        if self.mode == "endless-line":
            self.send("220 ")
            chunk = b"x" * 65536
            while True:
                self.conn.sendall(chunk)
        if self.mode == "endless-reply":
            self.send("220-hello\r\n")
            chunk = "220-more of the greeting\r\n" * 1000
            while True:
                self.send(chunk)
        if self.mode == "drip":
            while True:
                self.send("220-wait\r\n")
                time.sleep(0.2)
        self.send("220 ready\r\n")

    def pasv(self):
        self.data_listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.data_listener.bind(("127.0.0.1", 0))
        self.data_listener.listen(1)
        port = self.data_listener.getsockname()[1]
        if self.mode == "pasv-port":
            self.send("227 Entering Passive Mode (127,0,0,1,300,5)\r\n")
        elif self.mode == "pasv-other":
            self.send("227 Entering Passive Mode (127,0,0,2,%d,%d)\r\n" % (port // 256, port % 256))
        else:
            self.send("227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (port // 256, port % 256))

    def listing(self, path):
        if self.mode == "listing":
            return LINE.format("ok.txt") + LINE.format("../escape.txt") + DIR_LINE.format("../../updir")
        if self.mode == "nested":
            return DIR_LINE.format("sub")
        if self.mode == "big-listing":
            line = LINE.format("f" * 60)
            return line * (self.listing_bytes // len(line) + 1)
        return LINE.format("ok.txt")

    def send_listing(self, path):
        if not self.data_listener:
            self.send("425 Use PASV first\r\n")
            return
        self.data_listener.settimeout(30)
        try:
            data, peer = self.data_listener.accept()
        except socket.timeout:
            self.send("425 No data connection\r\n")
            return
        finally:
            self.data_listener.close()
            self.data_listener = None
        log("DATA " + peer[0])
        self.send("150 Here comes the listing\r\n")
        try:
            if self.mode == "pieces":
                data.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                for i, piece in enumerate(self.pieces):
                    if i:
                        time.sleep(0.1)
                    data.sendall(piece)
            else:
                data.sendall(self.listing(path).encode("utf-8"))
            data.close()
            self.send("226 Done\r\n")
        except OSError:
            data.close()
            self.send("426 Transfer aborted\r\n")

    def run(self):
        self.greet()
        for raw in self.file:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            log("CMD " + line)
            verb, _, arg = line.partition(" ")
            verb = verb.upper()
            if verb == "USER":
                self.send("331 Password please\r\n")
            elif verb == "PASS":
                self.send("230 Logged in\r\n")
            elif verb == "FEAT":
                self.send("211-Features:\r\n SIZE\r\n211 End\r\n")
            elif verb in ("TYPE", "STRU", "MODE", "NOOP", "CWD"):
                self.send("200 OK\r\n")
            elif verb == "PASV":
                self.pasv()
            elif verb == "PORT":
                numbers = arg.split(",")
                self.active_port = int(numbers[4]) * 256 + int(numbers[5])
                self.send("200 PORT OK\r\n")
            elif verb == "LIST" and self.mode == "port-other":
                self.send("150 Opening data connection\r\n")
                other = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                try:
                    other.bind(("127.0.0.2", 0))
                    other.connect(("127.0.0.1", self.active_port))
                    other.recv(1)  # until the client closes it
                except OSError:
                    pass
                finally:
                    other.close()
                self.send("425 No data connection\r\n")
            elif verb == "LIST":
                self.send_listing(arg)
            elif verb == "SIZE" and self.mode == "pieces":
                self.send("213 5\r\n")
            elif verb in ("DELE", "RMD"):
                self.send("250 Deleted\r\n")
            elif verb == "QUIT":
                self.send("221 Bye\r\n")
                return
            else:
                self.send("502 Not implemented\r\n")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--mode", required=True)
    p.add_argument("--listing-bytes", type=int, default=4 * 1024 * 1024)
    p.add_argument("--piece", action="append", default=[])
    a = p.parse_args()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", a.port))
    server.listen(4)
    log("READY")
    while True:
        conn, _ = server.accept()

        def serve(c=conn):
            try:
                Session(c, a.mode, a.listing_bytes, [bytes.fromhex(h) for h in a.piece]).run()
            except OSError:
                pass
            finally:
                c.close()

        threading.Thread(target=serve, daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
