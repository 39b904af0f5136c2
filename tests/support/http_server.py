#!/usr/bin/python3
"""A loopback HTTP and HTTPS server for the tests that records every request as it came.

    http_server.py --log DIR [--cert FILE --key FILE]

Listens on a free port of 127.0.0.1 for plain HTTP and, with --cert and --key (PEM files),
on a second one for HTTPS, and prints both ports on one line ("HTTP HTTPS", 0 for no HTTPS)
once it accepts connections. Serves until SIGTERM, or, when its standard input is a pipe,
until that pipe reaches end of file.

Each request is stored, before it is answered, as one file of DIR named "NNNN-http.req" or
"NNNN-https.req" (NNNN counting from 0001): the request line, the header lines and the empty
line exactly as received, then the body bytes (as many as its Content-Length says). A TLS
handshake that fails is counted in DIR/tls-failures (one line each).

The answer is "200 OK" with the body "ok\\n", or, for a path beginning with /status/NNN, the
status NNN with the same body. Connections are kept open as HTTP/1.1 (or HTTP/1.0 with
"Connection: keep-alive") allows.
"""

import argparse
import os
import signal
import socket
import socketserver
import ssl
import sys
import threading

REASONS = {200: "OK", 301: "Moved Permanently", 302: "Found", 404: "Not Found",
           500: "Internal Server Error"}


class Recorder:
    def __init__(self, folder):
        self._folder = folder
        self._lock = threading.Lock()
        self._count = 0

    def request(self, scheme, raw):
        with self._lock:
            self._count += 1
            name = "%04d-%s.req" % (self._count, scheme)
            temp = os.path.join(self._folder, name + ".part")
            with open(temp, "wb") as f:
                f.write(raw)
            # Renamed whole: a reader never sees half a request.
            os.rename(temp, os.path.join(self._folder, name))

    def tls_failure(self, text):
        with self._lock:
            with open(os.path.join(self._folder, "tls-failures"), "a", encoding="utf-8") as f:
                f.write(text.replace("\n", " ") + "\n")


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        sock.settimeout(10)
        context = self.server.tls_context
        if context is not None:
            try:
                sock = context.wrap_socket(sock, server_side=True)
            except (ssl.SSLError, OSError) as error:
                self.server.recorder.tls_failure(str(error))
                return
        stream = sock.makefile("rb")
        try:
            while self.serve_one(sock, stream):
                pass
        except (OSError, ValueError):
            pass
        finally:
            stream.close()
            if sock is not self.request:
                sock.close()

    def serve_one(self, sock, stream):
        head = b""
        headers = {}
        first = True
        while True:
            line = stream.readline(65537)
            if not line:
                return False
            if first and line in (b"\r\n", b"\n"):
                continue  # stray line breaks between requests
            head += line
            if line in (b"\r\n", b"\n"):
                break
            if not first and b":" in line:
                name, value = line.split(b":", 1)
                headers[name.strip().lower()] = value.strip()
            first = False
        request_line = head.split(b"\r\n", 1)[0].split(b"\n", 1)[0]
        parts = request_line.split(b" ")
        version = parts[2] if len(parts) == 3 else b"HTTP/1.0"
        if headers.get(b"expect", b"").lower() == b"100-continue":
            sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        length = int(headers.get(b"content-length", b"0"))
        body = stream.read(length) if length else b""
        self.server.recorder.request(self.server.scheme, head + body)

        status = 200
        path = parts[1].decode("latin-1") if len(parts) > 1 else "/"
        if path.startswith("/status/"):
            status = int(path[len("/status/"):].split("/")[0].split("?")[0])
        connection = headers.get(b"connection", b"").lower()
        keep = connection != b"close" if version == b"HTTP/1.1" else connection == b"keep-alive"
        answer = b"ok\n"
        reply = ("HTTP/1.1 %d %s\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n"
                 "Connection: %s\r\n\r\n" % (status, REASONS.get(status, "Status"), len(answer),
                                             "keep-alive" if keep else "close"))
        sock.sendall(reply.encode("ascii") + answer)
        return keep


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, scheme, recorder, tls_context):
        self.scheme = scheme
        self.recorder = recorder
        self.tls_context = tls_context
        super().__init__(("127.0.0.1", 0), Handler)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    recorder = Recorder(args.log)
    servers = [Server("http", recorder, None)]
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        servers.append(Server("https", recorder, context))
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()

    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    ports = [s.server_address[1] for s in servers] + [0]
    print(ports[0], ports[1], flush=True)
    if not os.isatty(0):
        while sys.stdin.buffer.read(4096):
            pass
        os._exit(0)
    threading.Event().wait()


if __name__ == "__main__":
    main()
