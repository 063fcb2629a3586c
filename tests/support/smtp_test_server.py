#!/usr/bin/env python3
"""An SMTP server for the mail tests (aiosmtpd; run through TestServer).

  smtp_test_server.py --port N --mode plain|starttls|implicit
                      [--cert FILE --key FILE] [--user U --password P]
                      [--reply COMMAND=REPLY]... [--maildir DIR]

  plain     no TLS, no STARTTLS offered
  starttls  STARTTLS offered (needs --cert/--key)
  implicit  TLS from the first byte (needs --cert/--key)

With --user, AUTH LOGIN (and PLAIN) accept that user and password only,
and only over TLS. --reply scripts an answer: COMMAND is MAIL, RCPT or
DATA (DATA = the answer after the message), REPLY the reply line, or
"close" to drop the connection without an answer, or "flood:N" for N
lines "550-5.7.1 Refused" and the last line "550 5.7.1 Refused". Each accepted message is
written to DIR as <n>.eml, with the envelope in <n>.json (sender,
recipients). The session's commands go to standard output (the log).
"READY" is printed once it listens.
"""
import argparse
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

args = None
count = [0]


class Handler:
    def __init__(self, replies):
        self.replies = replies

    def scripted(self, server, command):
        reply = self.replies.get(command)
        if reply == "close":
            server.transport.close()
            return "421 closing"  # never reaches the client
        if reply and reply.startswith("flood:"):
            return "550-5.7.1 Refused\r\n" * int(reply[6:]) + "550 5.7.1 Refused"
        return reply

    async def handle_MAIL(self, server, session, envelope, address, options):
        reply = self.scripted(server, "MAIL")
        if reply:
            return reply
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        reply = self.scripted(server, "RCPT")
        if reply:
            return reply
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        reply = self.scripted(server, "DATA")
        if reply:
            return reply
        count[0] += 1
        if args.maildir:
            base = os.path.join(args.maildir, str(count[0]))
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content or envelope.content)
            with open(base + ".json", "w") as f:
                json.dump({"sender": envelope.mail_from, "recipients": envelope.rcpt_tos}, f)
        print("accepted message %d" % count[0], flush=True)
        return "250 2.0.0 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
          and auth_data.password.decode() == args.password)
    print("auth %s %s" % (mechanism, "ok" if ok else "refused"), flush=True)
    return AuthResult(success=ok, handled=False)


class LoggingSMTP(SMTP):
    async def push(self, status):
        text = status.decode("utf-8", "replace") if isinstance(status, bytes) else status
        print("S: " + text[:300], flush=True)
        return await super().push(status)


async def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--mode", choices=["plain", "starttls", "implicit"], default="plain")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user")
    p.add_argument("--password", default="")
    p.add_argument("--reply", action="append", default=[])
    p.add_argument("--maildir")
    args = p.parse_args()
    replies = {}
    for item in args.reply:
        cmd, _, reply = item.partition("=")
        replies[cmd.upper()] = reply
    ctx = None
    if args.mode != "plain":
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
    handler = Handler(replies)
    kwargs = dict(hostname="mail.test", auth_require_tls=args.mode != "implicit",
                  authenticator=authenticator if args.user else None,
                  auth_required=bool(args.user), decode_data=False)
    if args.mode == "starttls":
        kwargs["tls_context"] = ctx
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: LoggingSMTP(handler, **kwargs), host=args.host, port=args.port,
                                      ssl=ctx if args.mode == "implicit" else None)
    print("READY", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
