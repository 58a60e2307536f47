"""What both test servers do once they listen: report the port (and their process id,
for a test under wine, which stops them by it), and, given QUORV_SERVER_LIFELINE, end
when the process that started them is gone. The lifeline is a loopback port that
process listens on: the server connects to it and waits; the system resets that
connection when the process ends, however it ends. (Under wine the parent process id
says nothing: a Linux child is handed to init at once.)"""
import os
import socket
import threading


def listening(port):
    print("PORT %d PID %d" % (port, os.getpid()), flush=True)
    lifeline = os.environ.get("QUORV_SERVER_LIFELINE")
    if lifeline:
        connection = socket.create_connection(("127.0.0.1", int(lifeline)), timeout=30)
        connection.settimeout(None)

        def watch():
            try:
                while connection.recv(1):
                    pass
            except OSError:
                pass
            os._exit(0)

        threading.Thread(target=watch, daemon=True).start()
