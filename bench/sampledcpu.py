"""The CPU a thread ran in a stretch, counted by samples: for a machine whose CPU clock runs through its host's pauses.

On a virtual machine whose host does not report stolen time (`vmstat` shows st 0 however busy the host is), a
thread's CPU clock keeps running while the host has the machine stopped: a 5 ms step caught by a 60 ms pause is
logged as 65 ms of the window's thread's CPU (bench/host-noise.py shows how often). A sampling profiler's timer
fires at its rate only while the thread runs, and once at most after such a pause, so the samples a stretch holds
count the CPU the thread ran in it within one sample's time for each pause.

start(tid, path) samples one thread at RATE a second (`perf record`, the monotonic clock, no call chains);
stop(proc) ends it; times(path) gives the samples' times in ms; within(times, start, end) the CPU they stand for
in [start, end), in ms.
"""
import bisect, shutil, signal, subprocess

RATE = 4000


def available():
    return shutil.which("perf") is not None


def start(tid, path):
    return subprocess.Popen(["perf", "record", "-q", "-F", str(RATE), "-k", "CLOCK_MONOTONIC", "-t", str(tid), "-o",
                             path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGINT)
    try:
        proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill(); proc.wait()


def times(path):
    out = subprocess.run(["perf", "script", "-i", path, "-F", "time"], capture_output=True, text=True).stdout
    found = []
    for line in out.split("\n"):
        line = line.strip().rstrip(":")
        if line:
            try: found.append(float(line) * 1000)
            except ValueError: pass
    return sorted(found)


def within(found, start, end):
    return (bisect.bisect_left(found, end) - bisect.bisect_left(found, start)) * 1000.0 / RATE
