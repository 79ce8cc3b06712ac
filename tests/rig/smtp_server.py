"""A real SMTP server for the client's tests, on a loopback port the kernel picks.

Prints the port on its first line, then serves until its standard input closes or its
lifetime ends. Into the folder RECORD it appends every command it takes to "commands" (one
"VERB argument" a line) and writes each accepted mail N as "mail-N.envelope" (lines "FROM x",
"TO y", "LOGIN z") and then "mail-N" (the data as received, transparency dots removed).

    smtp_server.py RECORD MODE [CERT KEY] [USER PASSWORD]

MODE: plain, starttls (STARTTLS offered) or tls (TLS from the start).
"""

import asyncio
import os
import socket
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, syntax

LIFETIME_S = 120


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()
        self.mails = 0

    def command(self, verb, arg=""):
        with self.lock, open(os.path.join(self.folder, "commands"), "a") as out:
            out.write(f"{verb} {arg}".rstrip() + "\n")

    def mail(self, envelope, login):
        with self.lock:
            name = os.path.join(self.folder, f"mail-{self.mails}")
            self.mails += 1
        with open(name + ".envelope", "w") as out:
            out.write(f"FROM {envelope.mail_from}\n")
            out.writelines(f"TO {to}\n" for to in envelope.rcpt_tos)
            out.write(f"LOGIN {login or ''}\n")
        with open(name + ".part", "wb") as out:
            out.write(envelope.original_content)
        os.rename(name + ".part", name)


class Handler:
    def __init__(self, recorder):
        self.recorder = recorder

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        self.recorder.command("EHLO", hostname)
        return responses

    async def handle_DATA(self, server, session, envelope):
        self.recorder.command("DATA")
        login = session.auth_data.decode() if session.auth_data else None
        self.recorder.mail(envelope, login)
        return "250 OK"


class RecordingSmtp(SMTP):
    def __init__(self, recorder, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.recorder = recorder

    async def _call_handler_hook(self, command, *args):
        if command not in ("EHLO", "DATA"):
            first = args[0] if args else ""
            self.recorder.command(command, " ".join(first) if isinstance(first, list) else first)
        return await super()._call_handler_hook(command, *args)

    @syntax("STARTTLS", when="tls_context")
    async def smtp_STARTTLS(self, arg):
        self.recorder.command("STARTTLS")
        await super().smtp_STARTTLS(arg)


def authenticator_for(user, password):
    def check(server, session, envelope, mechanism, auth_data):
        ok = auth_data.login.decode() == user and auth_data.password.decode() == password
        return AuthResult(success=ok, handled=False, auth_data=auth_data.login)

    return check


async def serve(recorder, mode, cert, key, user, password):
    context = None
    if cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
    options = dict(
        hostname="kestrel-test",
        tls_context=context if mode == "starttls" else None,
        auth_require_tls=mode == "starttls",
        authenticator=authenticator_for(user, password) if user else None,
    )
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: RecordingSmtp(recorder, Handler(recorder), **options),
        sock=listener,
        ssl=context if mode == "tls" else None,
    )
    print(listener.getsockname()[1], flush=True)
    stdin_closed = loop.run_in_executor(None, sys.stdin.read)
    await asyncio.wait([stdin_closed], timeout=LIFETIME_S)
    server.close()


def main():
    args = sys.argv[1:]
    record, mode = args[0], args[1]
    cert = key = user = password = None
    rest = args[2:]
    if mode != "plain":
        cert, key, rest = rest[0], rest[1], rest[2:]
    if rest:
        user, password = rest[0], rest[1]
    asyncio.run(serve(Recorder(record), mode, cert, key, user, password))
    # The stdin reader thread may still block; leave without waiting for it.
    sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    main()
