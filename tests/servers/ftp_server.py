"""A real FTP server for the tests and the demo, on a free loopback port.

Usage: ftp_server.py ROOT USER PASSWORD [MAX_CONNECTIONS] [active-only]
Serves ROOT to USER (read-only); prints "PORT <n> PID <pid>" once it listens. With
MAX_CONNECTIONS (0: no limit), a client past that many gets "421 Too many connections".
With "active-only", PASV and EPSV are refused, as by a server behind a firewall that
lets no passive data connection through.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

import lifetime


class ActiveOnlyHandler(FTPHandler):
    def ftp_PASV(self, line):
        self.respond("502 Passive mode is not available here.")

    def ftp_EPSV(self, line):
        self.respond("502 Passive mode is not available here.")


def main():
    root, user, password = sys.argv[1:4]
    most = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler = ActiveOnlyHandler if "active-only" in sys.argv[5:] else FTPHandler
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0  # refuse at once; the tests need no brute-force delay
    server = FTPServer(("127.0.0.1", 0), handler)
    if most:
        server.max_cons_per_ip = most
    lifetime.listening(server.address[1])
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
