#!/usr/bin/env python3
"""Starts Linux programs for the Windows tests, which run under Wine and cannot start them
themselves: the loopback servers (python3 scripts, vsftpd) and one-off tools (openssl).

Prints its port, then serves one request per connection on 127.0.0.1, a JSON line:
  {"mode": "server", "args": [...]}  starts the program and answers "ok FIRST-LINE" once it
      printed its first line ("error WHY" else); the program is stopped when the connection
      closes, so that no server outlives its test.
  {"mode": "run", "args": [...], "output": PATH}  runs it to its end, its output appended to
      PATH, and answers "exit CODE".
Windows paths on the drive Wine maps to "/" (Z:\\tmp\\x) are given to the program as Linux ones.
"""
import json
import os
import re
import signal
import socket
import subprocess
import sys
import threading

WINDOWS_PATH = re.compile(r"^[Zz]:[\\/]")


def linux(arg):
    if WINDOWS_PATH.match(arg):
        return "/" + arg[3:].replace("\\", "/")
    return arg


def serve(conn):
    with conn:
        stream = conn.makefile("rwb", buffering=0)
        request = json.loads(stream.readline())
        args = [linux(a) for a in request["args"]]
        if request["mode"] == "run":
            with open(linux(request["output"]), "ab") as out:
                try:
                    code = subprocess.call(args, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
                except OSError as e:
                    out.write(f"{e}\n".encode())
                    code = 127
            stream.write(f"exit {code}\n".encode())
            return
        try:
            child = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        except OSError as e:
            stream.write(f"error {e}\n".encode())
            return
        first = child.stdout.readline().decode(errors="replace").rstrip("\n")
        stream.write((f"ok {first}\n" if first else "error no first line\n").encode())
        # Until the test lets the server go (or dies): then the server goes too.
        while conn.recv(4096):
            pass
        child.send_signal(signal.SIGTERM)
        child.stdin.close()
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)
    # Ends with the test program: its launcher closes our standard input.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
