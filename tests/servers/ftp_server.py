"""A real FTP server for the tests and the demo, on a free loopback port.

Usage: ftp_server.py ROOT USER PASSWORD [MAX_CONNECTIONS] [active-only | few-ports N CODE LOG]
Serves ROOT to USER (read-only); prints "PORT <n> PID <pid>" once it listens. With
MAX_CONNECTIONS (0: no limit), a client past that many gets "421 Too many connections".
With "active-only", PASV and EPSV are refused, as by a server behind a firewall that
lets no passive data connection through. With "few-ports", the server has N passive
ports: while every one is held by another session's data connection, PASV and EPSV
are answered CODE (twisted says 550, others 425 or 421), and each such answer is a line
of LOG.
"""
import logging
import sys
import weakref

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

import lifetime


class ActiveOnlyHandler(FTPHandler):
    def ftp_PASV(self, line):
        self.respond("502 Passive mode is not available here.")

    def ftp_EPSV(self, line):
        self.respond("502 Passive mode is not available here.")


class FewPortsHandler(FTPHandler):
    ports = 0
    code = 425
    refusals = None
    sessions = weakref.WeakSet()

    def handle(self):
        FewPortsHandler.sessions.add(self)
        super().handle()

    def _make_epasv(self, extmode=False):
        # This session's own data connection goes first, as it would free its port.
        self._shutdown_connecting_dtp()
        if self.data_channel is not None:
            self.data_channel.close()
            self.data_channel = None
        held = sum(1 for other in list(self.sessions)
                   if other is not self and (other._dtp_acceptor is not None or other.data_channel is not None))
        if held >= self.ports:
            with open(self.refusals, "a") as log:
                log.write("refused %s\n" % ("EPSV" if extmode else "PASV"))
            self.respond("%d No passive port is free." % self.code)
            return
        super()._make_epasv(extmode)


def main():
    root, user, password = sys.argv[1:4]
    most = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler = ActiveOnlyHandler if "active-only" in sys.argv[5:] else FTPHandler
    if sys.argv[5:6] == ["few-ports"]:
        handler = FewPortsHandler
        handler.ports, handler.code, handler.refusals = int(sys.argv[6]), int(sys.argv[7]), sys.argv[8]
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0  # refuse at once; the tests need no brute-force delay
    server = FTPServer(("127.0.0.1", 0), handler)
    if most:
        server.max_cons_per_ip = most
    lifetime.listening(server.address[1])
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
