#!/usr/bin/python3
"""A loopback FTP server for the tests and benchmarks, with faults on request.

    ftp_server.py --root DIR --user NAME --password WORD [--control FILE] [--log FILE] [--host IP]
                  [--tls-cert FILE --tls-key FILE]

Listens on a free port of 127.0.0.1 (or of --host, for a benchmark's emulated link) and prints that port, alone on a line, once it accepts
connections. Serves until SIGTERM, or, when its standard input is a pipe, until that pipe
reaches end of file, so that it never outlives the process holding the pipe's other end.

--log FILE: one line per command received ("> STOR a.jpg") and per reply sent ("< 226 ...").
The same lines again with the number of their control connection before them ("@3 > STOR
a.jpg"), and for each STOR whether its data connection is encrypted ("@3 = data tls a.jpg" or
"@3 = data plain a.jpg").

--tls-cert, --tls-key: the server offers TLS (AUTH TLS, PBSZ, PROT) with this certificate
(PEM); a client may also stay in clear.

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
    "stor_reply": {name: N}  STOR of this name is answered with the error reply N (552, 451...)
    "stor_silent": [..]  STOR of these names gets no reply; the connection stays open
    "stor_close": [..]   STOR of these names closes the control connection without a reply
    "disk_full_after": N the data connection of every STOR is closed after N bytes with
                         "452 Insufficient storage space"; the N bytes stay in the file
    "rnfr_reply": N      RNFR is answered with the error reply N (502: no renaming here)
    "rnto_no_overwrite": true  RNTO onto an existing file is answered with 550
    "stor_no_overwrite": true  STOR onto an existing file is answered with 550, as ProFTPD's
                         "AllowOverwrite off" answers it
    "max_logins": N      once N logins have succeeded, every new connection is greeted with
                         "421 Too many connections" and closed
    "silent_greeting": true  new connections get no greeting (a login that stalls)
    "frozen": true       the server answers nothing more: no greeting, no reply to any
                         command, no byte read from a data connection
    "max_connections": N at most N control connections at once; one more is greeted with
                         "421 Too many connections" and closed
    "auth_refuse": true  AUTH is answered with 500, as by a server without TLS
    "ignore_case": true  names are matched ignoring case, as on a Windows host: a name that
                         differs from an existing file's only in case means that file (STOR
                         writes into it, DELE removes it, and its own name stays), and a STOR
                         of a file that another connection is still writing is refused with
                         550 (a sharing violation)
    "at_command": [{"line": L, "nth": K, "reply": N}, ..]  the K-th time (counted from the
                         last change of the faults; 0: every time) the command line L arrives,
                         it is not carried out: it is answered with N, or the control
                         connection is closed without a reply when N is 0 (RNTO answered 250
                         renames nothing, DELE answered 450 deletes nothing); with "hold": S
                         it is carried out after S seconds instead (a slow server), while the
                         other connections are served meanwhile
    "pasv_dead": MODE    the data connections of EPSV and PASV never open: "refuse" names a
                         port where nothing listens, "drop" one whose queue is full, so that
                         connecting waits until the client gives up (a firewalled port)
    "down_until": T      until the time T (seconds since 1970) the server is down: new
                         connections are reset, and a command or data on an open one closes it
    "list_refuse": [..]  these listing commands ("MLSD", "LIST", "NLST") are answered with 500
    "list_windows": true LIST writes its lines as a Windows server does ("12-17-26  06:00PM
                         12345 a.jpg", "<DIR>" for a folder)
    "list_cap": N        a listing names only the first N entries and ends with "226 Output
                         truncated to N matches", as servers that cap their listings do
    "list_cut": N        a listing breaks off after its first N entries: "426 Transfer aborted"
"""

import argparse
import json
import logging
import os
import signal
import socket
import stat
import struct
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler

try:
    from OpenSSL import SSL
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
except ImportError:  # without python3-openssl: plain FTP only
    SSL = TLS_DTPHandler = TLS_FTPHandler = None
from pyftpdlib.ioloop import RetryError
from pyftpdlib.servers import FTPServer


class Faults:
    def __init__(self, path):
        self._path = path
        self._key = None
        self._faults = {}
        self.seen = {}  # arrivals of the lines of "at_command" since the last change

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
            self.seen = {}
        return self._faults

    def at_command(self, line):
        """The rule for this arrival of `line`, if any."""
        faults = self.get()
        rules = [r for r in faults.get("at_command", []) if r["line"] == line]
        if not rules:
            return None
        self.seen[line] = self.seen.get(line, 0) + 1
        for rule in rules:
            if rule.get("nth", 0) in (0, self.seen[line]):
                return rule
        return None


def down():
    until = FAULTS.get().get("down_until")
    return until is not None and time.time() < until


def reset(sock):
    """Closes `sock` with a reset, as a host whose server is not running answers."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass


FAULTS = Faults(None)
LOG = None
LOGINS = 0
OPEN = 0  # control connections open now
SESSIONS = 0  # control connections accepted so far; numbers them in the log
WRITING = set()  # with ignore_case: the files being stored now, by lower-case path


def log(line):
    if LOG is not None:
        LOG.write(line + "\n")


class FaultyDTPMixin:
    def close(self):
        # A listing armed to end cut short or capped ends with the reply the faults give.
        reply = getattr(self.cmd_channel, "list_reply", None)
        if reply and not self.receive and not self._closed:
            self.cmd_channel.list_reply = None
            self.cmd_channel.list_limit = None
            if self._resp and self._resp[0].startswith("226"):
                self._resp = (reply, logging.info)
        super().close()

    def enable_receiving(self, type, cmd):
        faults = FAULTS.get()
        secure = SSL is not None and isinstance(self.socket, SSL.Connection)
        log("@%d = data %s %s" % (getattr(self.cmd_channel, "session", 0),
                                  "tls" if secure else "plain",
                                  os.path.basename(getattr(self.file_obj, "name", ""))))
        self.drop_after = faults.get("drop_after")
        self.drop_reply = "426 Data connection dropped; transfer aborted."
        if faults.get("disk_full_after") is not None:
            self.drop_after = faults["disk_full_after"]
            self.drop_reply = "452 Insufficient storage space."
        self.stall_after = faults.get("stall_after")
        super().enable_receiving(type, cmd)

    def handle_read(self):
        limit = getattr(self, "drop_after", None)
        stall = getattr(self, "stall_after", None)
        if FAULTS.get().get("frozen"):
            self.del_channel()
            return
        if down():
            reset(self.socket)
            self.close()
            return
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
            self._resp = (self.drop_reply, logging.info)
            self.close()
        elif stall is not None and self.tot_bytes_received >= stall:
            # Stop reading: the client's writes block once the socket buffers are full. What
            # came so far is on disk, where a test looks for it.
            self.file_obj.flush()
            self.del_channel()


class FaultyDTPHandler(FaultyDTPMixin, DTPHandler):
    handle_read_event = FaultyDTPMixin.handle_read


class CaseFoldingFS(AbstractedFS):
    """With "ignore_case", a path's last part that matches an existing entry of its folder
    ignoring case is that entry, as a Windows host's file system has it."""

    def ftp2fs(self, ftppath):
        path = super().ftp2fs(ftppath)
        if not FAULTS.get().get("ignore_case") or os.path.lexists(path):
            return path
        folder, name = os.path.split(path)
        try:
            entries = sorted(os.listdir(folder))
        except OSError:
            return path
        for entry in entries:
            if entry.lower() == name.lower():
                return os.path.join(folder, entry)
        return path


class ListingFS(CaseFoldingFS):
    """The listing faults' file system: a listing cut to its first entries when armed."""

    def listdir(self, path):
        names = sorted(super().listdir(path))
        limit = getattr(self.cmd_channel, "list_limit", None)
        return names if limit is None else names[:limit]


class FaultyMixin:
    abstracted_fs = ListingFS
    auth_failed_timeout = 0
    banner = "ovr test server ready."

    def handle(self):
        global OPEN, SESSIONS
        SESSIONS += 1
        self.session = SESSIONS
        faults = FAULTS.get()
        if down():
            reset(self.socket)
            self.close()
            return
        code = faults.get("greeting")
        if faults.get("max_connections") is not None and OPEN >= faults["max_connections"]:
            code = 421
        else:
            OPEN += 1
            self.counted = True
        if faults.get("max_logins") is not None and LOGINS >= faults["max_logins"]:
            code = 421
        if faults.get("frozen") or faults.get("silent_greeting"):
            return
        if code:
            self.respond("%d Service not available, closing control connection." % code)
            self.close_when_done()
            return
        super().handle()

    def close(self):
        global OPEN
        if getattr(self, "counted", False):
            self.counted = False
            OPEN -= 1
        for sock in getattr(self, "dead_sockets", []):
            sock.close()
        self.dead_sockets = []
        super().close()

    def respond(self, resp, logfun=logging.debug):
        global LOGINS
        if resp.startswith("230"):
            LOGINS += 1
        log("< " + resp)
        log("@%d < %s" % (getattr(self, "session", 0), resp))
        super().respond(resp, logfun)

    def pre_process_command(self, line, cmd, arg):
        log("> " + line)
        log("@%d > %s" % (getattr(self, "session", 0), line))
        faults = FAULTS.get()
        if faults.get("frozen"):
            return
        if down():
            reset(self.socket)
            self.close()
            return
        rule = FAULTS.at_command(line)
        if rule is not None and rule.get("hold"):
            # Past every fault: held, the command is carried out as it came.
            self.ioloop.call_later(rule["hold"], super().pre_process_command, line, cmd, arg)
            return
        if rule is not None:
            reply = rule.get("reply", 0)
            if reply:
                self.respond("%d Not done." % reply)
            else:
                self.close()
            return
        if cmd in ("EPSV", "PASV") and faults.get("pasv_dead"):
            self.dead_passive(cmd, faults["pasv_dead"])
            return
        if cmd == "AUTH" and faults.get("auth_refuse"):
            self.respond("500 Command \"AUTH\" not understood.")
            return
        if cmd == "STOR" and arg in faults.get("stor_reply", {}):
            self.respond("%d Cannot store the file." % faults["stor_reply"][arg])
            return
        if cmd == "STOR" and arg in faults.get("stor_silent", []):
            return
        if cmd == "STOR" and arg in faults.get("stor_close", []):
            self.close()
            return
        if cmd == "RNFR" and faults.get("rnfr_reply"):
            self.respond("%d Renaming not allowed." % faults["rnfr_reply"])
            return
        if (cmd == "RNTO" and faults.get("rnto_no_overwrite")
                and os.path.exists(self.fs.ftp2fs(arg))):
            self.respond("550 The target exists.")
            return
        if (cmd == "STOR" and faults.get("stor_no_overwrite")
                and os.path.exists(self.fs.ftp2fs(arg))):
            self.respond("550 Overwrite permission denied.")
            return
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
        if cmd == "STOR" and faults.get("ignore_case"):
            path = self.fs.ftp2fs(arg).lower()
            if path in WRITING:
                self.respond("550 The process cannot access the file because it is being used "
                             "by another process.")
                return
            WRITING.add(path)
            self.writing = path
        super().pre_process_command(line, cmd, arg)

    def _stored(self):
        WRITING.discard(getattr(self, "writing", None))
        self.writing = None

    def on_file_received(self, file):
        self._stored()

    def on_incomplete_file_received(self, file):
        self._stored()


class ListingMixin:
    """The listing faults: refused commands, Windows lines, capped and broken listings."""

    def _listing_refused(self, cmd):
        if cmd in FAULTS.get().get("list_refuse", []):
            self.respond('500 Command "%s" not understood.' % cmd)
            return True
        return False

    def _arm_listing(self):
        """Cuts the next listing as the faults say; the data channel's close gives the reply."""
        faults = FAULTS.get()
        self.list_limit = None
        self.list_reply = None
        if faults.get("list_cap") is not None:
            self.list_limit = faults["list_cap"]
            self.list_reply = "226 Output truncated to %d matches." % self.list_limit
        elif faults.get("list_cut") is not None:
            self.list_limit = faults["list_cut"]
            self.list_reply = "426 Transfer aborted."

    def ftp_MLSD(self, path):
        if self._listing_refused("MLSD"):
            return
        self._arm_listing()
        return super().ftp_MLSD(path)

    def ftp_NLST(self, path):
        if self._listing_refused("NLST"):
            return
        self._arm_listing()
        return super().ftp_NLST(path)

    def ftp_LIST(self, path):
        if self._listing_refused("LIST"):
            return
        self._arm_listing()
        if not FAULTS.get().get("list_windows"):
            return super().ftp_LIST(path)
        lines = []
        for name in self.fs.listdir(path):
            st = os.stat(os.path.join(path, name))
            when = time.strftime("%m-%d-%y  %I:%M%p", time.localtime(st.st_mtime))
            what = "<DIR>         " if stat.S_ISDIR(st.st_mode) else "%14d" % st.st_size
            lines.append("%s %s %s\r\n" % (when, what, name))
        self.push_dtp_data("".join(lines).encode("utf8"), cmd="LIST")
        return path



class FaultyHandler(ListingMixin, FaultyMixin, FTPHandler):
    dtp_handler = FaultyDTPHandler


if TLS_FTPHandler is not None:
    class FaultyTLSDTPHandler(FaultyDTPMixin, TLS_DTPHandler):
        def readable(self):
            # A client may begin the data connection's handshake before its STOR arrives
            # (libcurl does); pyftpdlib would take those bytes for a dropped connection.
            if self._ssl_accepting:
                return True
            return super().readable()

    class FaultyTLSHandler(ListingMixin, FaultyMixin, TLS_FTPHandler):
        dtp_handler = FaultyTLSDTPHandler


    def dead_passive(self, cmd, mode):
        """Names a data port that never gives a connection."""
        host = self.socket.getsockname()[0]
        port_socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        port_socket.bind((host, 0))
        keep = [port_socket]
        if mode == "drop":
            # One connection fills a queue of length 0; later ones wait for a place.
            port_socket.listen(0)
            filler = socket.create_connection(port_socket.getsockname())
            keep.append(filler)
        self.dead_sockets = getattr(self, "dead_sockets", []) + keep
        port = port_socket.getsockname()[1]
        if cmd == "EPSV":
            self.respond("229 Entering extended passive mode (|||%d|)." % port)
        else:
            self.respond("227 Entering passive mode (%s,%d,%d)." %
                         (host.replace(".", ","), port >> 8, port & 0xFF))


def main():
    global FAULTS, LOG
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--control")
    parser.add_argument("--log")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()

    logging.basicConfig(level=logging.CRITICAL)
    FAULTS = Faults(args.control)
    if args.log:
        LOG = open(args.log, "a", buffering=1, encoding="utf-8")

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    handler = FaultyHandler
    if args.tls_cert:
        if TLS_FTPHandler is None:
            sys.exit("TLS needs python3-openssl")
        handler = FaultyTLSHandler
        handler.certfile = args.tls_cert
        handler.keyfile = args.tls_key
    handler.authorizer = authorizer
    server = FTPServer((args.host, 0), handler)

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
