# An X server of a bench script's own: Xvfb on the display it picks itself.
import os, select, subprocess, sys, time


def start_server(wait_seconds):
    """Starts Xvfb and gives (the server's process, its display name)."""
    r, w = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    deadline = time.time() + wait_seconds
    while b"\n" not in number and time.time() < deadline:
        if select.select([r], [], [], 0.2)[0]:
            chunk = os.read(r, 32)
            if not chunk:
                break
            number += chunk
    os.close(r)
    if b"\n" not in number:
        server.kill()
        sys.exit("Xvfb did not start")
    return server, ":" + number.decode().strip()
