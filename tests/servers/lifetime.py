"""What both test servers do once they listen: report the port (and their process id,
for a test under wine, which stops them by it), and, when asked through
QUORV_SERVER_EXIT_WITH_PARENT, end when the process that started them is gone."""
import os
import threading
import time


def listening(port):
    print("PORT %d PID %d" % (port, os.getpid()), flush=True)
    if os.environ.get("QUORV_SERVER_EXIT_WITH_PARENT"):
        parent = os.getppid()

        def watch():
            while os.getppid() == parent:
                time.sleep(0.5)
            os._exit(0)

        threading.Thread(target=watch, daemon=True).start()
