#!/usr/bin/env python3
"""How far this machine's CPU clock can be trusted for a step's budget: one fixed piece of work, timed many times.

  bench/host-noise.py [--runs 300] [--ms 10]

The budgets from outside are judged on the CPU the window's thread used in a stretch. On a virtual machine whose
host does not report stolen time (`vmstat` shows st 0 however busy the host is), that clock keeps running while
the host has the machine stopped, so a 5 ms step caught in a 60 ms pause is logged as 65 ms. This times the same
work (about --ms of CPU) --runs times, a pause between tries as between a benchmark's steps, and prints the CPU
each took as percentiles: on a sound machine they all lie within a few percent; where the top ones are several
times the median, a single step's figure can be the host's and not the app's, and only figures over several runs
tell (their median).
"""
import argparse, time


def work(n):
    s = 0
    for k in range(n): s += k
    return s


def timed(n):
    t = time.thread_time()
    work(n)
    return time.thread_time() - t


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runs", type=int, default=300)
    ap.add_argument("--ms", type=float, default=10.0)
    a = ap.parse_args()
    # Size the work to about --ms of CPU from the least of a few tries (the least is the one no pause hit).
    unit = min(timed(100000) for _ in range(20))
    n = int(100000 * a.ms / 1000 / max(unit, 1e-6))
    cpu = []
    for _ in range(a.runs):
        cpu.append(timed(n) * 1000)
        time.sleep(0.05)
    cpu.sort()
    at = lambda q: cpu[min(len(cpu) - 1, int(len(cpu) * q))]
    print(f"CPU of the same work, {a.runs} tries, ms: least {cpu[0]:.1f}, median {at(0.5):.1f}, 90% {at(0.9):.1f}, "
          f"98% {at(0.98):.1f}, most {cpu[-1]:.1f}; over 1.6x the median: {sum(c > 1.6 * at(0.5) for c in cpu)}")


if __name__ == "__main__":
    main()
