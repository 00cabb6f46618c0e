#!/bin/sh
# The window program under 10 MB of output in one go: how long the output
# takes, and how soon after its end a query typed while it poured out is
# answered.
#
#   bench/run_window_output.sh [BUILD_DIR] [RUNS]
#
# Uses the release build (build/release unless given). tolvane runs under
# an Xvfb the script starts, with its transcript (TOLVANE_TRANSCRIPT); the
# query writes 100,000 lines of 100 bytes, and once the first of them is
# in the transcript a second query is typed with xdotool. The times are
# taken from the transcript: from the start of the output to its last
# line, and from its last line to the second query's answer (the
# transcript is looked at every few milliseconds, so an answer that comes
# within one look shows as 0). Each of the
# RUNS runs (5 unless given) starts the program afresh; the table gives
# the median, the lowest and the highest time in milliseconds.
set -eu
build=${1:-build/release}
runs=${2:-5}
for tool in Xvfb xdotool python3; do
  command -v $tool >/dev/null 2>&1 || { echo "run_window_output.sh needs $tool"; exit 2; }
done
for f in tolvane qv.ql; do
  [ -e "$build/$f" ] || { echo "$build/$f is missing: build the release tree first"; exit 2; }
done
PYTHONPATH="$(dirname "$0")" exec python3 - "$build" "$runs" <<'PY'
from xvfb_server import start_server
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

build, runs = os.path.abspath(sys.argv[1]), int(sys.argv[2])
WAIT = 120
QUERY = "forall(between(1, 100000, I), format('~t~d~9|~`.t~99|~n', [I]))."
FIRST = b"        1" + b"." * 90 + b"\n"
LAST = b"   100000" + b"." * 90 + b"\n"
ANSWER = b"Z = responsive.\n\n"  # the answer, not the echo of the line

class Transcript:
    """The transcript read as it grows; when() gives the time a text was
    first seen in it."""
    def __init__(self, path):
        self.path, self.data, self.seen = path, b"", {}
    def poll(self, texts):
        try:
            with open(self.path, "rb") as f:
                f.seek(len(self.data))
                more = f.read()
        except FileNotFoundError:
            more = b""
        now = time.perf_counter()
        if more:
            start = max(0, len(self.data) - 200)
            self.data += more
            for t in texts:
                if t not in self.seen and self.data.find(t, start) >= 0:
                    self.seen[t] = now
    def wait(self, text, others=()):
        deadline = time.time() + WAIT
        while text not in self.seen and time.time() < deadline:
            self.poll((text,) + tuple(others))
            time.sleep(0.002)
        return self.seen.get(text)

def xdotool(env, *args):
    subprocess.run(["xdotool"] + list(args), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def once(display):
    home = tempfile.mkdtemp(prefix="window_output_")
    transcript = os.path.join(home, "transcript")
    env = dict(os.environ, HOME=home, DISPLAY=display, TOLVANE_TRANSCRIPT=transcript, LC_ALL="C.UTF-8")
    p = subprocess.Popen([os.path.join(build, "tolvane")], env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        t = Transcript(transcript)
        if t.wait(b"?- ") is None:
            sys.exit("tolvane did not reach its prompt")
        window = ""
        deadline = time.time() + WAIT
        while not window and time.time() < deadline:
            window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(p.pid)], env=env,
                                    capture_output=True, text=True).stdout.split("\n")[0]
        xdotool(env, "windowfocus", window)
        xdotool(env, "type", "--delay", "12", QUERY)
        xdotool(env, "key", "Return")
        start = t.wait(FIRST)
        xdotool(env, "windowfocus", window)
        xdotool(env, "type", "--delay", "12", "Z = responsive.")
        xdotool(env, "key", "Return")
        end = t.wait(LAST, (ANSWER,))
        answered = t.wait(ANSWER)
        if None in (start, end, answered):
            sys.exit("the output or the answer did not come")
        return (end - start) * 1000, max(0.0, answered - end) * 1000
    finally:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(WAIT)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        shutil.rmtree(home, ignore_errors=True)

server, display = start_server(WAIT)
output, answer = [], []
try:
    for _ in range(runs):
        o, a = once(display)
        output.append(o)
        answer.append(a)
finally:
    server.terminate()
    server.wait()

print("| tolvane, 10 MB in one go | median ms | lowest ms | highest ms | runs |")
print("|---|---|---|---|---|")
for name, ts in (("the output, first line to last", output), ("the end of the output to the answer", answer)):
    print("| %s | %.1f | %.1f | %.1f | %d |" % (name, statistics.median(ts), min(ts), max(ts), len(ts)))
PY
