#!/usr/bin/python3
"""vsftpd with TLS for the tests, run with a configuration of its own.

    vsftpd_server.py --dir DIR --user NAME --password WORD --tls-cert FILE --tls-key FILE

Needs root (vsftpd logs local users in through PAM) and /usr/sbin/vsftpd. Makes sure the local
account NAME exists with the password WORD (it is created once and then kept, under a lock, so
that tests running at once agree on it), serves DIR/root to it on a free port of 127.0.0.1 with
TLS required for the login and the data (vsftpd's own rules, including require_ssl_reuse), and
prints the port once the server accepts connections. vsftpd logs every command and reply to
DIR/vsftpd.log. Stops vsftpd on SIGTERM or when its standard input (a pipe) reaches end of
file. The machine's own vsftpd configuration and service are not touched.
"""

import argparse
import fcntl
import os
import pwd
import signal
import socket
import stat
import subprocess
import sys
import threading
import time

ACCOUNT_LOCK = "/tmp/ovr-test-vsftpd-account.lock"


def ensure_account(name, password):
    with open(ACCOUNT_LOCK, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        # vsftpd enters the home folder before local_root: it must exist.
        try:
            if not os.path.isdir(pwd.getpwnam(name).pw_dir):
                subprocess.run(["usermod", "--home", "/", name], check=True)
        except KeyError:
            subprocess.run(["useradd", "--no-create-home", "--home-dir", "/",
                            "--shell", "/bin/sh", name], check=True)
        subprocess.run(["chpasswd"], input="%s:%s\n" % (name, password), text=True, check=True)
    return pwd.getpwnam(name)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--tls-cert", required=True)
    parser.add_argument("--tls-key", required=True)
    args = parser.parse_args()

    account = ensure_account(args.user, args.password)
    # vsftpd enters the account's folders as the account: every folder on the way must be
    # searchable by others, "/" first (a chroot made with mktemp -d has it 0700).
    for folder in ("/", os.path.dirname(os.path.abspath(args.dir))):
        if not os.stat(folder).st_mode & stat.S_IXOTH:
            sys.exit("vsftpd_server.py: %s is not searchable by other users (mode %o): the "
                     "account %s cannot reach its folder" % (folder, os.stat(folder).st_mode & 0o7777,
                                                            args.user))
    # The user's processes must reach their folder through the test's temporary folder.
    os.chmod(args.dir, 0o755)
    root = os.path.join(args.dir, "root")
    empty = os.path.join(args.dir, "empty")
    os.makedirs(root, exist_ok=True)
    os.makedirs(empty, exist_ok=True)
    os.chown(root, account.pw_uid, account.pw_gid)
    os.chmod(empty, 0o755)

    port = free_port()
    config = os.path.join(args.dir, "vsftpd.conf")
    with open(config, "w") as f:
        f.write("\n".join([
            "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1",
            "listen_port=%d" % port, "background=NO",
            "anonymous_enable=NO", "local_enable=YES", "write_enable=YES",
            "local_root=" + root, "local_umask=022", "chroot_local_user=NO",
            "userlist_enable=NO", "pam_service_name=vsftpd",
            "secure_chroot_dir=" + empty,
            # Containers forbid the sandboxes; they guard nothing a test needs.
            "seccomp_sandbox=NO", "isolate=NO", "isolate_network=NO",
            "ssl_enable=YES", "rsa_cert_file=" + args.tls_cert,
            "rsa_private_key_file=" + args.tls_key, "ssl_ciphers=HIGH",
            "force_local_logins_ssl=YES", "force_local_data_ssl=YES",
            "require_ssl_reuse=YES",
            "xferlog_enable=YES", "xferlog_std_format=NO", "log_ftp_protocol=YES",
            "vsftpd_log_file=" + os.path.join(args.dir, "vsftpd.log"),
            "syslog_enable=NO", "dual_log_enable=NO",
            "",
        ]))
    child = subprocess.Popen(["/usr/sbin/vsftpd", config], stdin=subprocess.DEVNULL)

    def stop(*_):
        try:
            child.terminate()
            child.wait(5)
        except Exception:
            child.kill()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    deadline = time.monotonic() + 15
    while True:
        if child.poll() is not None:
            sys.exit("vsftpd ended with status %d" % child.returncode)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                s.recv(100)  # the greeting: vsftpd serves
            break
        except OSError:
            if time.monotonic() > deadline:
                stop()
            time.sleep(0.05)

    def watch_stdin():
        while sys.stdin.buffer.read(4096):
            pass
        stop()

    if stat.S_ISFIFO(os.fstat(0).st_mode):
        threading.Thread(target=watch_stdin, daemon=True).start()
    print(port, flush=True)
    child.wait()
    sys.exit("vsftpd ended with status %d" % child.returncode)


if __name__ == "__main__":
    main()
