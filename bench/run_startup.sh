#!/bin/sh
# Start-up of both programs to their first prompt, side by side.
#
#   bench/run_startup.sh [BUILD_DIR] [RUNS]
#
# Uses the release build (build/release unless given; it must hold
# tolvane, tolvanec and qv.ql). tolvanec runs at a pseudo-terminal of the
# script's own; the time is from the start of the process to the prompt
# "?- " on its output. tolvane runs under an Xvfb the script starts (the
# display it picks itself); the time is from the start of the process to
# the prompt in the transcript of the window's terminal
# (TOLVANE_TRANSCRIPT) and the window mapped, whichever comes last. Each program runs
# RUNS times (20 unless given), with a fresh home directory, and is then
# sent away (tolvanec by "halt.", tolvane by SIGTERM). The table gives the
# median, the lowest and the highest time in milliseconds.
set -eu
build=${1:-build/release}
runs=${2:-20}
for tool in Xvfb xdotool python3; do
  command -v $tool >/dev/null 2>&1 || { echo "run_startup.sh needs $tool"; exit 2; }
done
for f in tolvane tolvanec qv.ql; do
  [ -e "$build/$f" ] || { echo "$build/$f is missing: build the release tree first"; exit 2; }
done
PYTHONPATH="$(dirname "$0")" exec python3 - "$build" "$runs" <<'PY'
from xvfb_server import start_server
import os, pty, select, shutil, signal, statistics, subprocess, sys, tempfile, time

build, runs = os.path.abspath(sys.argv[1]), int(sys.argv[2])
WAIT = 30

def console_once(home):
    env = dict(os.environ, HOME=home)
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(os.path.join(build, "tolvanec"), [os.path.join(build, "tolvanec")], env)
    seen = b""
    deadline = time.time() + WAIT
    while b"?- " not in seen and time.time() < deadline:
        if select.select([fd], [], [], 0.5)[0]:
            try:
                seen += os.read(fd, 4096)
            except OSError:
                break
    took = time.perf_counter() - start
    os.write(fd, b"halt.\r")
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
    os.close(fd)
    return took if b"?- " in seen else None

def window_mapped(pid, display):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         env=dict(os.environ, DISPLAY=display), capture_output=True, text=True).stdout
    return bool(out.strip())

def window_once(home, display):
    transcript = os.path.join(home, "transcript")
    env = dict(os.environ, HOME=home, DISPLAY=display, TOLVANE_TRANSCRIPT=transcript)
    start = time.perf_counter()
    p = subprocess.Popen([os.path.join(build, "tolvane")], env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = None
    deadline = time.time() + WAIT
    while time.time() < deadline:
        try:
            with open(transcript, "rb") as f:
                if b"?- " in f.read():
                    break
        except FileNotFoundError:
            pass
        time.sleep(0.001)
    while time.time() < deadline:
        if window_mapped(p.pid, display):
            took = time.perf_counter() - start
            break
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(WAIT)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    return took

server, display = start_server(WAIT)
results = {"tolvanec": [], "tolvane": []}
try:
    for _ in range(runs):
        for name in results:
            home = tempfile.mkdtemp(prefix="startup_")
            t = console_once(home) if name == "tolvanec" else window_once(home, display)
            shutil.rmtree(home, ignore_errors=True)
            if t is None:
                sys.exit(name + " did not reach its prompt")
            results[name].append(t * 1000)
finally:
    server.terminate()
    server.wait()

print("| program | median ms | lowest ms | highest ms | runs |")
print("|---|---|---|---|---|")
for name, ts in results.items():
    print("| %s | %.1f | %.1f | %.1f | %d |" % (name, statistics.median(ts), min(ts), max(ts), len(ts)))
PY
