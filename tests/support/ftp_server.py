#!/usr/bin/python3
"""A loopback FTP server for the tests and benchmarks, with faults on request.

    ftp_server.py --root DIR --user NAME --password WORD [--control FILE] [--log FILE]

Listens on a free port of 127.0.0.1 and prints that port, alone on a line, once it accepts
connections. Serves until SIGTERM, or, when its standard input is a pipe, until that pipe
reaches end of file, so that it never outlives the process holding the pipe's other end.

--log FILE: one line per command received ("> STOR a.jpg") and per reply sent ("< 226 ...").

--control FILE: a JSON object naming the faults to inject; the file is read again whenever it
changes (replace it by renaming a new file over it), so faults can be switched mid-session.
Every key is optional:
    "greeting": N        the greeting is the reply N and the connection is closed
    "user_reply": N      USER is answered with N (530: the user name is refused)
    "pass_reply": N      PASS is answered with N (530: the password is refused)
    "stor_refuse": [..]  STOR of these names is answered with 550
    "drop_after": N      the data connection of every STOR is closed after N bytes (reply 426);
                         the N bytes stay in the file
    "stall_after": N     the data connection of every STOR stops reading after N bytes
    "dele_refuse": [..]  DELE of these names is answered with 550
    "dele_close": [..]   DELE of these names closes the control connection without a reply
    "dele_silent": [..]  DELE of these names gets no reply; the connection stays open
    "quit_silent": true  QUIT gets no reply; the connection stays open
"""

import argparse
import json
import logging
import os
import signal
import socket
import stat
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.ioloop import RetryError
from pyftpdlib.servers import FTPServer


class Faults:
    def __init__(self, path):
        self._path = path
        self._key = None
        self._faults = {}

    def get(self):
        if not self._path:
            return self._faults
        try:
            st = os.stat(self._path)
        except FileNotFoundError:
            self._key, self._faults = None, {}
            return self._faults
        key = (st.st_ino, st.st_mtime_ns, st.st_size)
        if key != self._key:
            with open(self._path, encoding="utf-8") as f:
                text = f.read()
            self._faults = json.loads(text) if text.strip() else {}
            self._key = key
        return self._faults


FAULTS = Faults(None)
LOG = None


def log(line):
    if LOG is not None:
        LOG.write(line + "\n")


class FaultyDTPHandler(DTPHandler):
    def enable_receiving(self, type, cmd):
        faults = FAULTS.get()
        self.drop_after = faults.get("drop_after")
        self.stall_after = faults.get("stall_after")
        super().enable_receiving(type, cmd)

    def handle_read(self):
        limit = getattr(self, "drop_after", None)
        stall = getattr(self, "stall_after", None)
        if limit is None and stall is None:
            return super().handle_read()
        try:
            chunk = self.recv(self.ac_in_buffer_size)
        except RetryError:
            return
        except socket.error:
            self.handle_error()
            return
        if not chunk:
            self.transfer_finished = True
            return
        keep = chunk if limit is None else chunk[:max(0, limit - self.tot_bytes_received)]
        self.tot_bytes_received += len(chunk)
        if keep:
            self.file_obj.write(keep)
        if limit is not None and self.tot_bytes_received >= limit:
            self._resp = ("426 Data connection dropped; transfer aborted.", logging.info)
            self.close()
        elif stall is not None and self.tot_bytes_received >= stall:
            # Stop reading: the client's writes block once the socket buffers are full.
            self.del_channel()

    handle_read_event = handle_read


class FaultyHandler(FTPHandler):
    dtp_handler = FaultyDTPHandler
    auth_failed_timeout = 0
    banner = "ovr test server ready."

    def handle(self):
        code = FAULTS.get().get("greeting")
        if code:
            self.respond("%d Service not available, closing control connection." % code)
            self.close_when_done()
            return
        super().handle()

    def respond(self, resp, logfun=logging.debug):
        log("< " + resp)
        super().respond(resp, logfun)

    def pre_process_command(self, line, cmd, arg):
        log("> " + line)
        faults = FAULTS.get()
        if cmd == "USER" and faults.get("user_reply"):
            self.respond("%d User name refused." % faults["user_reply"])
            return
        if cmd == "PASS" and faults.get("pass_reply"):
            self.respond("%d Password refused." % faults["pass_reply"])
            return
        if cmd == "STOR" and arg in faults.get("stor_refuse", []):
            self.respond("550 Cannot create the file.")
            return
        if cmd == "DELE" and arg in faults.get("dele_refuse", []):
            self.respond("550 Cannot delete the file.")
            return
        if cmd == "DELE" and arg in faults.get("dele_close", []):
            self.close()
            return
        if cmd == "DELE" and arg in faults.get("dele_silent", []):
            return
        if cmd == "QUIT" and faults.get("quit_silent"):
            return
        super().pre_process_command(line, cmd, arg)


def main():
    global FAULTS, LOG
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--control")
    parser.add_argument("--log")
    args = parser.parse_args()

    logging.basicConfig(level=logging.CRITICAL)
    FAULTS = Faults(args.control)
    if args.log:
        LOG = open(args.log, "a", buffering=1, encoding="utf-8")

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    FaultyHandler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), FaultyHandler)

    def stop(*_):
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)

    def watch_stdin():
        # The parent holds our standard input open; end of file means it is gone.
        while sys.stdin.buffer.read(4096):
            pass
        os._exit(0)

    if stat.S_ISFIFO(os.fstat(0).st_mode):
        threading.Thread(target=watch_stdin, daemon=True).start()
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(timeout=0.5, handle_exit=False)


if __name__ == "__main__":
    main()
