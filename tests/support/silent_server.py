#!/usr/bin/env python3
"""A TCP server that accepts every connection and never says a word: it
reads and drops what it is sent and keeps the connection open, as a server
that hangs after accepting does. Prints READY when it listens, ACCEPTED for
each connection and ENDED when its client closed it."""
import argparse
import socket
import threading


def hold(conn):
    print("ACCEPTED", flush=True)
    with conn:
        while conn.recv(65536):
            pass
    print("ENDED", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)
    print("READY", flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=hold, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
