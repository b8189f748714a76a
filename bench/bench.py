#!/usr/bin/env python3
"""Times Varnick's scan against fdupes, jdupes, rdfind and rmlint on generated trees, checks that all
of them find the same duplicate sets, and writes the figures into bench/RESULTS.md.

Run it through bench/run.sh, which installs the peers and builds Varnick first. Alone:

    bench.py --driver build/bench-release/bench/varnick_bench [--program build/.../src/varnick]
             [--results-bench build/.../bench/varnick_results_bench] [--work DIR]
             [--trees-dir DIR] [--which abc] [--runs N] [--load-runs N] [--windowed-runs N]
             [--two-cores l] [--seed N] [--results bench/RESULTS.md]

Besides the timing at idle, one run measures for each tree the CPU time of every tool (from
hyperfine's export), every tool's wall time while LOAD_PROCESSES CPU-bound processes run (the
benchmark starts and always stops them), and the windowed program's unattended scan against the
driver's (with --program); then the trees of --two-cores once more on two cores, into a block of
their own, and the load of a lists file of 1,000,000 records (with --results-bench).

Every tool is asked for the same thing: files of equal content, recursively, without following
symbolic links, never counting two names of one file (hard links) as duplicates, and leaving
empty files out (Varnick never matches empty files by content; fdupes -n, jdupes without -z and
rdfind -ignoreempty true leave them out too, rmlint looks for duplicates only, -T df).

The number of cores is the process's CPU affinity: `taskset -c 0,1 bench/run.sh ...` measures
every tool on two cores.
"""
import argparse
import csv
import ctypes
import io
import itertools
import json
import os
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = ["varnick", "fdupes", "jdupes", "rdfind", "rmlint"]
PEERS = TOOLS[1:]
# The results of a run replace the block between these marks (--block names it: a run on fewer
# cores keeps its own).
BEGIN = "<!-- {}:begin -->"
END = "<!-- {}:end -->"
# Targets for a tree of this many files or more: Varnick's wall time at most this share of the
# fastest peer's, on 8 cores or more, and on fewer.
TARGET_FILES = 10000
TARGET_WALL_8 = 0.35
TARGET_WALL_FEWER = 0.7
# Targets for the same trees: Varnick's CPU time (user + system) at most the leanest peer's, and
# its wall time under load at most this share of the fastest peer's under the same load.
TARGET_CPU = 1.0
TARGET_LOAD = 0.8
# On every tree: the windowed program's unattended scan within this share of the driver's, either
# way (a windowed run much faster than the driver says the subtraction of the splash is off).
TARGET_WINDOWED = 0.10
# A lists file of 1,000,000 records loads in less than this (seconds).
TARGET_LISTS_LOAD = 0.5
GIB = 1 << 30

# The load: this many CPU-bound processes (integer arithmetic, no memory traffic to speak of).
LOAD_PROCESSES = 8
LOAD_COMMAND = ["stress-ng", "--cpu", str(LOAD_PROCESSES), "--cpu-method", "int64", "--quiet"]
# Under load a peer is timed only when its idle median was below this multiple of the fastest
# peer's on the tree: a peer that much slower does not decide the fastest peer under load.
LOAD_SKIP_FACTOR = 3.0
# The windowed program shows its splash for this long before it starts (frmSplashScreen's timer).
SPLASH_SECONDS = 3.0
# RunMode of a profile whose scan completed (rsCompleted).
RUN_COMPLETED = "6"
# Runs of the results window's bench for the load of the lists.
LISTS_LOAD_RUNS = 3

# For the estimate printed at the start, per tree: seconds to make it, and each tool's median
# (TOOLS' order) in the 8-core run of 2026-12-14; k guessed as a tenth of tree i, l from a
# single run of it.
ESTIMATE = {
    "a": (120, [0.56, 11.7, 2.6, 5.2, 6.8]),
    "b": (60, [1.27, 12.5, 9.9, 10.9, 28.0]),
    "c": (60, [0.11, 10.4, 1.25, 5.2, 1.8]),
    "d": (6, [0.19, 0.75, 0.73, 0.88, 3.8]),
    "e": (10, [0.23, 2.7, 1.13, 2.3, 3.8]),
    "f": (60, [1.75, 9.3, 8.5, 9.4, 37.1]),
    "g": (120, [1.9, 29.2, 13.1, 28.7, 47.2]),
    "h": (250, [6.6, 34.4, 30.8, 31.4, 132.8]),
    "i": (200, [5.3, 29.3, 22.5, 20.9, 123.1]),
    "j": (40, [0.52, 2.5, 1.6, 1.8, 6.5]),
    "k": (25, [0.7, 3.5, 2.8, 2.5, 14.0]),
    "l": (3, [0.17, 0.3, 0.3, 0.3, 1.5]),
}


def sh(cmd, **kw):
    return subprocess.run(cmd, shell=isinstance(cmd, str), check=True, **kw)


def q(s):
    return "'" + s.replace("'", "'\\''") + "'"


# ---- Commands ---------------------------------------------------------------------------------

def commands(driver, prog, profile, tree, outdir):
    out = {t: os.path.join(outdir, t + ".out") for t in TOOLS}
    return {
        "varnick": f"{q(driver)} {q(prog)} {profile} > {q(out['varnick'])}",
        "fdupes": f"fdupes -r -n -q {q(tree)} > {q(out['fdupes'])}",
        "jdupes": f"jdupes -r -q {q(tree)} > {q(out['jdupes'])}",
        "rdfind": (f"rdfind -ignoreempty true -followsymlinks false -removeidentinode true "
                   f"-makehardlinks false -makesymlinks false -deleteduplicates false "
                   f"-makeresultsfile true -outputname {q(out['rdfind'])} {q(tree)} > /dev/null"),
        # Duplicates only, symbolic links ignored, one name of a hard-linked file. Its JSON
        # output (its fdupes-style output runs paths of more than a few hundred bytes together).
        "rmlint": f"rmlint -T df -F -L -o json:{q(out['rmlint'])} {q(tree)} > /dev/null",
    }, out


# ---- Reading each tool's sets -----------------------------------------------------------------

def norm(p):
    return os.path.normpath(p)


def sets_blank_separated(path):
    """fdupes and jdupes: one path a line, sets separated by an empty line."""
    sets, cur = set(), []
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                cur.append(norm(line))
            elif cur:
                sets.add(frozenset(cur))
                cur = []
    if cur:
        sets.add(frozenset(cur))
    return sets


def sets_rdfind(path):
    """rdfind's results file: "duptype id depth size device inode priority name"; the first
    occurrence of a set has id N, its duplicates -N."""
    groups = {}
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split(" ", 7)
            groups.setdefault(abs(int(fields[1])), []).append(norm(fields[7]))
    return {frozenset(g) for g in groups.values() if len(g) > 1}


def sets_rmlint_json(path):
    """rmlint's JSON output: a header, one object per duplicate file ("type": "duplicate_file",
    "path", "size", "checksum"), a footer; the files of one checksum and size form a set."""
    groups = {}
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for entry in json.load(f):
            if entry.get("type") == "duplicate_file":
                key = (entry["checksum"], entry["size"])
                groups.setdefault(key, []).append(norm(entry["path"]))
    return {frozenset(g) for g in groups.values() if len(g) > 1}


def read_lists(path):
    """The records of a lists file, without its first record "#Generation","<stamp>"."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", errors="surrogateescape")
    records = list(csv.reader(io.StringIO(text, newline="")))
    if records and records[0] and records[0][0] == "#Generation":
        del records[0]
    return records


def sets_varnick(prog, profile):
    """The scan's lists files: "<profile>.dir" (Index,"Path","Kind",Parent) and
    "<profile>.files" ("Name",DirNum,Size,Date,MatchNum,...); files of one match number >= 0
    form a set."""
    base = os.path.join(prog, "Profiles", profile)
    dirs = {}
    for rec in read_lists(base + ".dir"):
        if rec:
            dirs[int(rec[0])] = rec[1]
    groups = {}
    for rec in read_lists(base + ".files"):
        if not rec:
            continue
        m = int(rec[4])
        if m >= 0:
            d = dirs[int(rec[1])]
            groups.setdefault(m, []).append(norm(d.rstrip("/") + "/" + rec[0]))
    return {frozenset(g) for g in groups.values() if len(g) > 1}


def read_sets(tool, out, prog, profile):
    if tool == "varnick":
        return sets_varnick(prog, profile)
    if tool == "rdfind":
        return sets_rdfind(out)
    if tool == "rmlint":
        return sets_rmlint_json(out)
    return sets_blank_separated(out)  # fdupes, jdupes


# ---- Measuring --------------------------------------------------------------------------------

def peak_rss_kib(cmd):
    r = subprocess.run(["/usr/bin/time", "-v", "sh", "-c", cmd], capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"{cmd} failed: {r.stderr[-2000:]}")
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr)
    return int(m.group(1))


def tree_stats(tree, shared=False):
    """files, directories, bytes; with shared also the bytes of the non-empty files that share
    their size with another file (what a content comparison has to look at)."""
    files = dirs = size = 0
    by_size = {}
    for root, ds, fs in os.walk(tree):
        dirs += len(ds)
        for n in fs:
            files += 1
            length = os.lstat(os.path.join(root, n)).st_size
            size += length
            by_size[length] = by_size.get(length, 0) + 1
    if not shared:
        return files, dirs, size
    sharing = sum(length * count for length, count in by_size.items() if length and count > 1)
    return files, dirs, size, sharing


def baseline_rss(args, work):
    """Each tool's peak on an empty directory: what it holds whatever the tree (its program and
    libraries), subtracted to show what a scan itself adds."""
    empty = os.path.join(work, "empty")
    os.makedirs(empty, exist_ok=True)
    prog = os.path.join(work, "prog-empty")
    outdir = os.path.join(work, "out-empty")
    os.makedirs(outdir, exist_ok=True)
    if not os.path.exists(os.path.join(prog, "Profiles", "bench_empty.profile")):
        sh([args.driver, "--make-profile", prog, "bench_empty", empty])
    cmds, _ = commands(args.driver, prog, "bench_empty", empty, outdir)
    return {t: peak_rss_kib(cmds[t]) for t in TOOLS}


def hyperfine(cmds, tools, runs, js):
    """hyperfine's timing of the commands of tools, each runs times: per tool the median wall
    time and the CPU time (user + system; hyperfine exports their means over the runs)."""
    hcmd = ["hyperfine", "--warmup", "0", "--runs", str(runs), "--export-json", js,
            "--style", "basic"]
    for t in tools:
        hcmd += ["-n", t, cmds[t]]
    sh(hcmd)
    with open(js) as f:
        results = {r["command"]: r for r in json.load(f)["results"]}
    return {t: {"median": results[t]["median"], "stddev": results[t]["stddev"],
                "cpu": results[t]["user"] + results[t]["system"]} for t in tools}


def die_with_parent():
    """In a child before its exec: the kernel sends it SIGTERM if this process dies, even by
    SIGKILL."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Load:
    """LOAD_COMMAND's CPU-bound processes, in a process group of their own, for the length of a
    with-block: stopped on leaving it, whatever ends it (an error, Ctrl-C, SIGTERM; and by the
    kernel if this process is killed)."""

    def __init__(self, work):
        self.work = work
        self.proc = None

    def __enter__(self):
        with open(os.path.join(self.work, "load.log"), "ab") as log:
            self.proc = subprocess.Popen(LOAD_COMMAND + ["--temp-path", self.work],
                                         cwd=self.work, stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=log, start_new_session=True,
                                         preexec_fn=die_with_parent)
        time.sleep(1)  # its workers started and running
        if self.proc.poll() is not None:
            raise RuntimeError(f"{' '.join(LOAD_COMMAND)} ended at once (status "
                               f"{self.proc.returncode}; see {self.work}/load.log)")
        return self

    def __exit__(self, kind, value, trace):
        ran_throughout = self.proc.poll() is None
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(timeout=10)
        except ProcessLookupError:
            pass
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        if kind is None and not ran_throughout:
            raise RuntimeError("the load ended before the measurement under load did")
        return False


# ---- The windowed program ---------------------------------------------------------------------

IN_CLOSE_WRITE, IN_OPEN, IN_MOVED_TO = 0x8, 0x20, 0x80
WINDOWED_STARTS = itertools.count(1)  # numbers the runs of the windowed program


class DirWatch:
    """inotify on one directory: the names opened, written and renamed into it, with the moment
    each batch of events was read."""

    def __init__(self, path):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if libc.inotify_add_watch(self.fd, os.fsencode(path),
                                  IN_OPEN | IN_CLOSE_WRITE | IN_MOVED_TO) < 0:
            error = ctypes.get_errno()
            os.close(self.fd)
            raise OSError(error, "inotify_add_watch " + path)

    def events(self, timeout):
        """(time.monotonic() when read, [(mask, name), ...]); no events within timeout: None."""
        if not select.select([self.fd], [], [], timeout)[0]:
            return None
        data = os.read(self.fd, 1 << 16)
        now = time.monotonic()
        out, off = [], 0
        while off < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, off)
            out.append((mask, os.fsdecode(data[off + 16:off + 16 + length].rstrip(b"\0"))))
            off += 16 + length
        return now, out

    def close(self):
        os.close(self.fd)


def profile_value(path, key):
    """The value of KEY (index 0) in a settings file of records "Key\tindex\tvalue\ttype\r"."""
    with open(path, "rb") as f:
        for record in f.read().split(b"\r"):
            fields = record.split(b"\t")
            if len(fields) == 4 and fields[0] == key.encode() and fields[1] == b"0":
                return fields[2].decode("utf-8", errors="surrogateescape")
    return None


def list_generation(path):
    """The stamp of a lists file's first record "#Generation","<stamp>"."""
    with open(path, "rb") as f:
        first = f.readline().decode("utf-8", errors="surrogateescape")
    rec = next(csv.reader([first]), [])
    return rec[1] if len(rec) == 2 and rec[0] == "#Generation" else None


def new_program_dir(args, work, prefix, name, tree):
    """A program directory made anew below work (prefix + name) with the tree's profile made by
    the driver (`--make-profile`): no lists of an earlier scan in it. Returns it and the
    profile's name."""
    home = os.path.join(work, prefix + name)
    shutil.rmtree(home, ignore_errors=True)
    profile = "bench_" + name
    sh([args.driver, "--make-profile", home, profile, tree])
    return home, profile


def windowed_run(args, name, tree, work, timeout):
    """One unattended scan by the windowed program of a profile made for TREE just as the
    driver's (`varnick_bench --make-profile`), in a program directory of its own made anew, so
    that no run reads the lists of an earlier one (nor does the driver). The program starts,
    reads its global settings, shows its splash, loads its main window, which chooses the
    profile and scans it; the scan's end writes the lists, then the profile with RunMode 6.
    The program is ended there (having found duplicates it would go on with the results
    window; finding none it ends by itself). Returns the program directory and the moments,
    in seconds after the start, read from inotify on the profiles directory: "settings" (the
    global settings opened, before the splash), "chosen" (the profile opened, after the splash
    and the main window's loading) and "final" (the profile with the final run state renamed
    into place)."""
    home, profile = new_program_dir(args, work, "win-", name, tree)
    profiles = os.path.join(home, "Profiles")
    path = os.path.join(profiles, profile + ".profile")
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", VARNICK_HOME=home,
               XDG_RUNTIME_DIR=runtime)
    stderr = os.path.join(work, "win-" + name + ".stderr")
    moments = {}
    watch = DirWatch(profiles)
    # Qt ends the splash's timer on a 500 ms step of its clock when that is within 150 ms (5%)
    # of the interval's end, else 150 ms early or late: a run's splash is 2.85 - 3.15 s, as the
    # moment it starts falls. The runs start at points spread evenly over such a step (the
    # golden ratio's sequence), so that the moves cancel out over the runs instead of repeating
    # one another's (a run started right after the one before would fall in step with it).
    phase = (next(WINDOWED_STARTS) * 0.6180339887) % 1 * 0.5
    time.sleep((phase - time.monotonic()) % 0.5)
    with open(stderr, "wb") as log:
        t0 = time.monotonic()
        proc = subprocess.Popen([args.program, profile], env=env, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=log, preexec_fn=die_with_parent)
        try:
            while "final" not in moments:
                got = watch.events(0.2)
                for mask, n in got[1] if got else []:
                    if mask & IN_OPEN and n == "global.settings":
                        moments.setdefault("settings", got[0] - t0)
                    elif mask & IN_OPEN and n == profile + ".profile":
                        moments.setdefault("chosen", got[0] - t0)
                    elif (mask & (IN_MOVED_TO | IN_CLOSE_WRITE) and n == profile + ".profile"
                          and profile_value(path, "RunMode") == RUN_COMPLETED):
                        moments["final"] = got[0] - t0
                        break
                if "final" in moments:
                    break
                if proc.poll() is not None:
                    raise RuntimeError(f"{args.program} {profile} ended (status "
                                       f"{proc.returncode}) before its scan completed; see "
                                       f"{stderr} and {home}/varnick.log")
                if time.monotonic() - t0 > timeout:
                    raise RuntimeError(f"{args.program} {profile}: no completed scan after "
                                       f"{timeout:.0f} s")
        finally:
            watch.close()
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
    if proc.returncode not in (0, -signal.SIGTERM):
        raise RuntimeError(f"{args.program} {profile} ended with status {proc.returncode}")
    if "settings" not in moments or "chosen" not in moments:
        raise RuntimeError(f"{args.program} {profile}: its settings files were not seen opened")
    # The lists are written before the profile: both of the profile's generation.
    stamp = profile_value(path, "ListsGeneration")
    base = os.path.join(profiles, profile)
    if not stamp or any(list_generation(base + e) != stamp for e in (".files", ".dir")):
        raise RuntimeError(f"{home}: the lists are not of the profile's generation")
    return home, moments


def driver_beside(args, name, tree, work):
    """One scan by the driver as the windowed program's run makes it, right after it: in a
    program directory of its own made anew with the profile made the same way, so that both
    start from the same state and the machine's state, which drifts over the minutes between a
    tree's idle timing and its windowed runs, is the same for both. Its wall time, in seconds."""
    home, profile = new_program_dir(args, work, "beside-", name, tree)
    t0 = time.monotonic()
    subprocess.run([args.driver, home, profile], check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - t0


def driver_after_idle(args, name, tree, work):
    """One scan by the driver that starts, as the windowed program's scan does, after the
    splash's seconds of idle: the driver starts, loads the profile, sleeps that long
    (`--idle-first`) and scans. On this machine a scan that follows seconds of idle runs slower
    than one that follows other work (a scan of tree l on one thread 1.4 times as long, its
    processor time too), which the driver beside, started right after the windowed program's
    busy scan, never meets. Its scan's own seconds (its line's seconds=: from the scan's start
    to its lists and profile written), in a program directory of its own made anew."""
    home, profile = new_program_dir(args, work, "idle-", name, tree)
    out = subprocess.run([args.driver, "--idle-first", f"{SPLASH_SECONDS:g}", home, profile],
                         check=True, capture_output=True, text=True).stdout
    got = re.search(r"\bseconds=([0-9.]+)", out)
    if not got:
        raise RuntimeError(f"{args.driver} --idle-first: no seconds in its line: {out!r}")
    return float(got.group(1))


def windowed_runs(args, name, tree, work, timeout, sets=None):
    """args.windowed_runs runs, each followed by a driver's run beside it (its seconds in the
    run's moments as "driver") and by one after the splash's idle ("driver_idle"); with sets,
    those of the first run's lists are compared with them. Returns the moments of each run and
    whether the sets were the same."""
    runs, same = [], True
    for k in range(args.windowed_runs):
        home, moments = windowed_run(args, name, tree, work, timeout)
        moments["driver"] = driver_beside(args, name, tree, work)
        moments["driver_idle"] = driver_after_idle(args, name, tree, work)
        runs.append(moments)
        if k == 0 and sets is not None:
            same = sets_varnick(home, "bench_" + name) == sets
            if not same:
                print(f"[{name}] SETS DIFFER varnick (windowed) vs varnick (driver)", flush=True)
    print(f"[{name}] windowed: " + ", ".join(
        f"{m['settings']:.3f} / {m['chosen']:.3f} / {m['final']:.3f} s (driver {m['driver']:.3f} s,"
        f" after idle {m['driver_idle']:.3f} s)"
        for m in runs), flush=True)
    return runs, same


def startup(args, work):
    """Both programs on an empty directory: their fixed cost."""
    empty = os.path.join(work, "empty")
    prog = os.path.join(work, "prog-empty")
    cmds, _ = commands(args.driver, prog, "bench_empty", empty, os.path.join(work, "out-empty"))
    driver = hyperfine(cmds, ["varnick"], 5, os.path.join(work, "out-empty", "hyperfine.json"))
    windowed, _ = windowed_runs(args, "empty", empty, work, 120)
    return {"driver": driver["varnick"]["median"], "windowed": windowed}


def lists_load(args, work):
    """The results window's bench (bench/varnick_results_bench) on its generated result of
    1,000,000 files: per run the load of the lists, from its line lists_load_seconds=S, and its
    load of the profile and the lists together (load_ms=N)."""
    home = os.path.join(work, "results-window")
    shutil.rmtree(home, ignore_errors=True)
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
    sh([args.results_bench, "--generate", home], env=env, stdout=subprocess.DEVNULL,
       stderr=subprocess.DEVNULL)
    runs = []
    for _ in range(LISTS_LOAD_RUNS):
        out = subprocess.run([args.results_bench, home], env=env, capture_output=True, text=True,
                             check=True).stdout
        lists = re.search(r"\blists_load_seconds=([\d.]+)", out)
        whole = re.search(r"\bload_ms=([\d.]+)", out)
        files = re.search(r"\bfiles=(\d+)", out)
        runs.append({"lists": float(lists.group(1)) if lists else None,
                     "whole": float(whole.group(1)) / 1000 if whole else None,
                     "files": int(files.group(1)) if files else 0})
    print("lists load: " + ", ".join(
        f"lists {r['lists']} s, profile and lists {r['whole']} s" for r in runs), flush=True)
    return runs


def run_tree(args, name, tree, work, full):
    """Every tool on one tree: the sets, peak memory, hyperfine at idle; with full also the
    windowed program and hyperfine under load."""
    prog = os.path.join(work, "prog-" + name)
    outdir = os.path.join(work, "out-" + name)
    os.makedirs(outdir, exist_ok=True)
    profile = "bench_" + name
    if not os.path.exists(os.path.join(prog, "Profiles", profile + ".profile")):
        sh([args.driver, "--make-profile", prog, profile, tree])
    cmds, outs = commands(args.driver, prog, profile, tree, outdir)

    # Warm-up: each tool once; its output is the one whose sets are compared, and its peak memory
    # the one reported (a tool's peak does not depend on the page cache).
    rss = {t: peak_rss_kib(cmds[t]) for t in TOOLS}
    with open(outs["varnick"]) as f:
        varnick_line = f.read().strip()
    print(f"[{name}] varnick: {varnick_line}", flush=True)
    sets = {t: read_sets(t, outs[t], prog, profile) for t in TOOLS}
    same = {t: sets[t] == sets["varnick"] for t in TOOLS}
    for t in TOOLS:
        if not same[t]:
            only_v = sets["varnick"] - sets[t]
            only_p = sets[t] - sets["varnick"]
            print(f"[{name}] SETS DIFFER varnick vs {t}: {len(only_v)} only in varnick, "
                  f"{len(only_p)} only in {t}", flush=True)
            for s in list(only_v)[:3]:
                print("   varnick:", sorted(s))
            for s in list(only_p)[:3]:
                print(f"   {t}:", sorted(s))

    idle = hyperfine(cmds, TOOLS, args.runs, os.path.join(outdir, "hyperfine.json"))
    medians = {t: idle[t]["median"] for t in TOOLS}
    files, ndirs, size, sharing = tree_stats(tree, shared=True)
    m = re.search(r"bytes_read=(\d+)", varnick_line)
    row = {
        "name": name, "files": files, "dirs": ndirs, "bytes": size, "sharing": sharing,
        "bytes_read": int(m.group(1)) if m else 0,
        "nsets": len(sets["varnick"]), "ndups": sum(len(s) - 1 for s in sets["varnick"]),
        "same": same, "medians": medians, "rss": rss, "varnick_line": varnick_line,
        "runs": args.runs,
        "stddev": {t: idle[t]["stddev"] for t in TOOLS},
        "cpu": {t: idle[t]["cpu"] for t in TOOLS},
    }
    if not full:
        return row

    if args.program and args.windowed_runs > 0:
        row["windowed"], same["windowed"] = windowed_runs(
            args, name, tree, work, 120 + 20 * medians["varnick"], sets["varnick"])

    if args.load_runs > 0:
        fastest = min(medians[t] for t in PEERS)
        loaded = ["varnick"] + [t for t in PEERS if medians[t] < LOAD_SKIP_FACTOR * fastest]
        with Load(work):
            under = hyperfine(cmds, loaded, args.load_runs,
                              os.path.join(outdir, "hyperfine-load.json"))
        row["load"] = {t: under[t]["median"] for t in loaded}
    return row


# ---- Report -----------------------------------------------------------------------------------

def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


def cpu_ratio(r):
    """Varnick's CPU time / the leanest peer's in CPU time."""
    return r["cpu"]["varnick"] / min(r["cpu"][t] for t in PEERS)


def load_ratio(r):
    """Varnick's median under load / the fastest peer's timed under load."""
    return r["load"]["varnick"] / min(v for t, v in r["load"].items() if t in PEERS)


def windows_excess(runs):
    """The windowed program's loading of its splash and main window: from its global settings
    being read to the profile being chosen, less the splash's interval; the median over runs
    (Qt ends the splash's timer up to 5% early or late, on a 500 ms step of its clock, so a
    single run is off by up to 150 ms either way), and the spread of the single runs."""
    each = [m["chosen"] - m["settings"] - SPLASH_SECONDS for m in runs]
    return statistics.median(each), min(each), max(each)


def windowed_times(runs, excess):
    """Medians of one tree's windowed runs: less the splash (before the splash + after the splash
    + the windows' loading), start to final state less the splash's interval, before the
    splash, after the splash."""
    return {
        "less_splash": statistics.median(m["settings"] + m["final"] - m["chosen"]
                                         for m in runs) + excess,
        "nominal": statistics.median(m["final"] - SPLASH_SECONDS for m in runs),
        "before": statistics.median(m["settings"] for m in runs),
        "after": statistics.median(m["final"] - m["chosen"] for m in runs),
        "driver": statistics.median(m["driver"] for m in runs),
        # Each run against the driver's run right beside it, the median of those ratios: the
        # pairs share the state of the machine, which a ratio of the two medians mixes up
        # (single scans of a tenth of a second vary by a third from one run to the next).
        "paired": statistics.median((m["final"] - m["chosen"]) / m["driver"] for m in runs),
        # The same against the driver whose scan followed the splash's idle, as the windowed
        # program's does: the target's ratio.
        "driver_idle": statistics.median(m["driver_idle"] for m in runs),
        "paired_idle": statistics.median((m["final"] - m["chosen"]) / m["driver_idle"]
                                         for m in runs),
    }


def report(rows, args, c_note, base, block, cores, start=None, lists=None):
    begin, end = BEGIN.format(block), END.format(block)
    target = TARGET_WALL_8 if cores >= 8 else TARGET_WALL_FEWER
    lines = [begin, ""]
    lines.append(f"Measured {time.strftime('%Y-%m-%d %H:%M')} on {cores} cores "
                 f"({cpu_model()}), {os.sysconf('SC_PAGE_SIZE') * os.sysconf('SC_PHYS_PAGES') / GIB:.0f} GiB RAM, "
                 f"warm page cache; seed {args.seed}; {args.runs} timed run(s) per tool after one warm-up "
                 "run. The figures at idle need idle cores: nothing else ran meanwhile, or they "
                 "are wrong.")
    lines.append("")
    if c_note:
        lines += [c_note, ""]
    windowed = [r for r in rows if "windowed" in r]
    loaded = [r for r in rows if "load" in r]
    lines.append("Tree | files | dirs | size | dup. sets | duplicates | same sets as every peer"
                 + (" and the windowed program" if windowed else ""))
    lines.append("--- | ---: | ---: | ---: | ---: | ---: | ---")
    for r in rows:
        ok = "yes" if all(r["same"].values()) else "NO (" + ", ".join(
            t for t, v in r["same"].items() if not v) + ")"
        lines.append(f"{r['name']} | {r['files']:,} | {r['dirs']:,} | {r['bytes'] / GIB:.2f} GiB | "
                     f"{r['nsets']:,} | {r['ndups']:,} | {ok}")
    lines.append("")
    lines.append("Median wall time (seconds) and Varnick / peer:")
    lines.append("")
    lines.append("Tree | " + " | ".join(TOOLS) + " | " + " | ".join("/ " + t for t in PEERS)
                 + " | / fastest peer")
    lines.append("---" + " | ---:" * (len(TOOLS) + len(PEERS) + 1))
    for r in rows:
        m = r["medians"]
        fastest = min(m[t] for t in PEERS)
        lines.append(f"{r['name']} | " + " | ".join(f"{m[t]:.3f}" for t in TOOLS) + " | "
                     + " | ".join(f"{m['varnick'] / m[t]:.2f}" for t in PEERS)
                     + f" | **{m['varnick'] / fastest:.2f}**")
    lines.append("")
    lines.append("CPU time (user + system, seconds: hyperfine's mean over the same timed runs, from "
                 "its JSON export) and Varnick / leanest peer in CPU time:")
    lines.append("")
    lines.append("Tree | " + " | ".join(TOOLS) + " | / leanest peer")
    lines.append("---" + " | ---:" * (len(TOOLS) + 1))
    for r in rows:
        lines.append(f"{r['name']} | " + " | ".join(f"{r['cpu'][t]:.3f}" for t in TOOLS)
                     + f" | **{cpu_ratio(r):.2f}**")
    lines.append("")
    if loaded:
        lines.append(f"Median wall time (seconds) under load: hyperfine again, {args.load_runs} "
                     f"timed run(s) per tool, while `{' '.join(LOAD_COMMAND)}` runs "
                     f"({LOAD_PROCESSES} CPU-bound processes, started before each tree's timing "
                     f"and stopped after it); '-': a peer whose idle median was {LOAD_SKIP_FACTOR:g} "
                     "x the fastest peer's or more, not timed under load. Varnick / fastest peer "
                     "under load, and at idle (above) beside it:")
        lines.append("")
        lines.append("Tree | " + " | ".join(TOOLS) + " | / fastest peer under load | at idle")
        lines.append("---" + " | ---:" * (len(TOOLS) + 2))
        for r in loaded:
            m = r["medians"]
            lines.append(f"{r['name']} | " + " | ".join(
                f"{r['load'][t]:.3f}" if t in r["load"] else "-" for t in TOOLS)
                + f" | **{load_ratio(r):.2f}** | {m['varnick'] / min(m[t] for t in PEERS):.2f}")
        lines.append("")
    if windowed and start:
        runs = start["windowed"] + [m for r in windowed for m in r["windowed"]]
        excess, low, high = windows_excess(runs)
        lines.append(
            f"The windowed program against the driver (seconds; the program's medians of "
            f"{args.windowed_runs} runs a tree, and of the driver's runs beside them): "
            "`src/varnick PROFILE` "
            "with QT_QPA_PLATFORM=offscreen scans unattended, each run in a new program "
            "directory with the profile made as the driver's (so neither reads earlier lists), "
            "timed by inotify on its profiles directory from its start to the profile's final "
            "run state (written after the lists), and ended there; right after each, the driver "
            "scans the tree once in a new program directory of its own (driver beside: the "
            "same start and the same state of the machine, which drifts over the minutes "
            "between a tree's idle timing above and its windowed runs), and then once more "
            f"starting its scan after {SPLASH_SECONDS:g} s of idle (`--idle-first`: it starts, "
            "loads the profile and sleeps, as the windowed program's scan follows its splash; "
            "its scan's own seconds, from its line). A scan that follows seconds of idle runs "
            "slower on this machine, the windowed program's and the driver's alike (tree l on "
            "one thread: 1.4 times the time, and the processor time too), and the driver "
            "beside, started right after the windowed program's busy scan, never meets it. The "
            "target therefore compares the scan after the splash with the driver's scan after "
            "the same idle, run by run: after / driver after idle is the median of each run's "
            "ratio to that driver's run; after / driver beside, the same against the driver "
            "beside. Before the splash: start to "
            "its global settings being read; after the splash: the main window choosing the "
            "profile to the final run state; less the splash = before + after + the loading of "
            f"the splash and the main window ({excess * 1000:.0f} ms: from the global settings to "
            f"the profile chosen, less the splash's {SPLASH_SECONDS:g} s, median of all "
            f"{len(runs)} windowed runs; single runs {low * 1000:.0f} to {high * 1000:.0f} ms, as "
            "Qt ends a 3 s timer up to 150 ms early or late). Start to final state less 3 s: "
            "each run's whole time less the splash's interval, with that spread. (empty): both "
            "programs on an empty directory, their fixed cost:")
        lines.append("")
        lines.append("Tree | driver (idle timing) | driver beside | driver after idle (its scan) | "
                     "windowed, less the splash | / driver beside | start to final state less "
                     "3 s | before the splash | after the splash | after / driver beside | "
                     "after / driver after idle | same sets as the driver")
        lines.append("--- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: "
                     "| ---")
        for name, driver, wruns, same in (
                [("(empty)", start["driver"], start["windowed"], "-")]
                + [(r["name"], r["medians"]["varnick"], r["windowed"],
                    "yes" if r["same"]["windowed"] else "NO") for r in windowed]):
            w = windowed_times(wruns, excess)
            lines.append(f"{name} | {driver:.3f} | {w['driver']:.3f} | {w['driver_idle']:.3f} | "
                         f"{w['less_splash']:.3f} | {w['less_splash'] / w['driver']:.2f} | "
                         f"{w['nominal']:.3f} | {w['before']:.3f} | {w['after']:.3f} | "
                         f"{w['paired']:.2f} | **{w['paired_idle']:.2f}** | {same}")
        lines.append("")
    lines.append("Peak memory (maximum resident set, MiB, /usr/bin/time -v) and Varnick / leanest peer:")
    lines.append("")
    mem_head = ["Tree | " + " | ".join(TOOLS) + " | / leanest peer",
                "---" + " | ---:" * (len(TOOLS) + 1)]
    lines += mem_head
    for r in rows:
        s = r["rss"]
        lean = min(s[t] for t in PEERS)
        lines.append(f"{r['name']} | " + " | ".join(f"{s[t] / 1024:.1f}" for t in TOOLS)
                     + f" | **{s['varnick'] / lean:.2f}**")
    lines.append("")
    lines.append("Peak memory above start-up (MiB): each tool's peak less its peak on an empty "
                 "directory (" + ", ".join(f"{t} {base[t] / 1024:.1f}" for t in TOOLS) + " MiB):")
    lines.append("")
    lines += mem_head
    for r in rows:
        a = {t: max(r["rss"][t] - base[t], 0) for t in TOOLS}
        lean = min(a[t] for t in PEERS)
        # A ratio of a few hundred KiB says nothing: read buffers decide it.
        ratio = f"{a['varnick'] / lean:.2f}" if lean >= 1024 else "- (peers below 1 MiB)"
        lines.append(f"{r['name']} | " + " | ".join(f"{a[t] / 1024:.1f}" for t in TOOLS)
                     + f" | {ratio}")
    lines.append("")
    lines.append(f"Targets: wall time at most {target} x the fastest peer on a tree of "
                 f"{TARGET_FILES:,} files or more ({TARGET_WALL_8} on 8 cores or more, below "
                 f"{TARGET_WALL_FEWER} on fewer; '-' for smaller trees); on the same trees CPU time "
                 "at most the leanest peer's in CPU time"
                 + (f", and wall time under load at most {TARGET_LOAD} x the fastest peer's under "
                    "the same load" if loaded else "")
                 + (f"; on every tree the windowed program's scan after its splash within "
                    f"{TARGET_WINDOWED:.0%} of the driver's scan after the same idle "
                    f"({1 - TARGET_WINDOWED:.2f} to {1 + TARGET_WINDOWED:.2f} x)"
                    if windowed and start else "")
                 + "; bytes read at most 2 x the bytes of the files that share their size with "
                 "another file; memory above start-up per file no more than the leanest peer's:")
    lines.append("")
    head = ["wall / fastest peer", "met", "CPU / leanest peer in CPU", "met"]
    if loaded:
        head += ["under load / fastest peer under load", "met"]
    if windowed and start:
        head += ["windowed after the splash / driver after idle", "met"]
    head += ["bytes read", "bytes sharing a size", "read / sharing", "met",
             "KiB per file above start-up (varnick / leanest peer)", "met"]
    lines.append("Tree | " + " | ".join(head))
    lines.append("---" + "".join(" | ---" if h == "met" else " | ---:" for h in head))
    for r in rows:
        def met(within, every_tree=False):
            return "-" if r["files"] < TARGET_FILES and not every_tree else (
                "yes" if within else "no")
        m = r["medians"]
        wall = m["varnick"] / min(m[t] for t in PEERS)
        cells = [f"{wall:.2f}", met(wall <= target if cores >= 8 else wall < target),
                 f"{cpu_ratio(r):.2f}", met(cpu_ratio(r) <= TARGET_CPU)]
        if loaded:
            cells += [f"{load_ratio(r):.2f}", met(load_ratio(r) <= TARGET_LOAD)] if "load" in r \
                else ["-", "-"]
        if windowed and start:
            if "windowed" in r:
                w = windowed_times(r["windowed"], excess)
                ratio = w["paired_idle"]
                cells += [f"{ratio:.2f}", met(abs(ratio - 1) <= TARGET_WINDOWED,
                                                  every_tree=True)]
            else:
                cells += ["-", "-"]
        a = {t: max(r["rss"][t] - base[t], 0) for t in TOOLS}
        lean = min(a[t] for t in PEERS)
        per = a["varnick"] / max(r["files"], 1)
        per_lean = lean / max(r["files"], 1)
        read = r["bytes_read"] / r["sharing"] if r["sharing"] else 0.0
        cells += [f"{r['bytes_read'] / GIB:.2f} GiB", f"{r['sharing'] / GIB:.2f} GiB",
                  f"{read:.2f}", "yes" if read <= 2 else "no", f"{per:.3f} / {per_lean:.3f}",
                  "yes" if a["varnick"] <= lean else "no"]
        lines.append(f"{r['name']} | " + " | ".join(cells))
    lines.append("")
    if lists:
        files = max(x["files"] for x in lists)
        whole = statistics.median(x["whole"] for x in lists if x["whole"] is not None)
        line = (f"Lists file of {files:,} records (`bench/varnick_results_bench`, {len(lists)} "
                f"runs, medians): the profile and its lists load in {whole:.3f} s (its load_ms); ")
        if all(x["lists"] is not None for x in lists):
            load = statistics.median(x["lists"] for x in lists)
            line += (f"the lists alone in **{load:.3f} s** (its lists_load_seconds; target below "
                     f"{TARGET_LISTS_LOAD} s: met {'yes' if load < TARGET_LISTS_LOAD else 'no'}).")
        else:
            line += ("the lists alone: **missing** (the bench printed no lists_load_seconds "
                     f"line; target below {TARGET_LISTS_LOAD} s: met: missing, not judged).")
        lines += [line, ""]
    lines.append("Varnick's own line per tree (its first run, before the timed runs; the page cache "
                 "may still have been partly cold):")
    lines.append("")
    for r in rows:
        lines.append(f"- {r['name']}: `{r['varnick_line']}`")
    lines.append("")
    lines.append("Reproduce (from the repository root): `" + args.reproduce + "`")
    lines.append("")
    lines.append(end)
    block = "\n".join(lines)

    try:
        with open(args.results) as f:
            text = f.read()
    except FileNotFoundError:
        text = "# Benchmark results\n\n" + begin + "\n" + end + "\n"
    if begin in text and end in text:
        text = text[:text.index(begin)] + block + text[text.index(end) + len(end):]
    else:
        text += "\n" + block + "\n"
    with open(args.results, "w") as f:
        f.write(text)


def estimate(args, two):
    """A rough duration of the run (seconds, by part) from ESTIMATE."""
    parts = {"making the trees": 0.0, "timing at idle": 0.0, "under load": 0.0,
             "the windowed program": 0.0, "on two cores": 0.0, "the rest": 30.0}
    for name in args.which:
        made, med = ESTIMATE.get(name, (60, [10.0] * len(TOOLS)))
        if not args.trees_dir:
            parts["making the trees"] += made
        parts["timing at idle"] += (1 + args.runs) * sum(med)
        fastest = min(med[1:])
        if args.load_runs > 0:
            # Single-threaded peers lose little to the load; Varnick about half its cores.
            parts["under load"] += 1 + args.load_runs * (2 * med[0] + 1.2 * sum(
                x for x in med[1:] if x < LOAD_SKIP_FACTOR * fastest))
        if args.program:
            parts["the windowed program"] += args.windowed_runs * (
                2 * SPLASH_SECONDS + 1 + 2.5 * med[0])
        if name in two:
            parts["on two cores"] += (1 + args.runs) * (sum(med) + med[0])
    if args.program:
        parts["the rest"] += args.windowed_runs * (2 * SPLASH_SECONDS + 1)
    if args.results_bench:
        parts["the rest"] += 10 + LISTS_LOAD_RUNS * 8
    return parts


def stop_on_signal(signum, frame):
    """SIGTERM and SIGHUP end the run as Ctrl-C does: through every clean-up on the way out."""
    raise KeyboardInterrupt(f"signal {signum}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", required=True)
    ap.add_argument("--program", help="the windowed program (src/varnick), timed unattended")
    ap.add_argument("--results-bench",
                    help="bench/varnick_results_bench, for the load of a lists file")
    ap.add_argument("--work", help="work directory (default: a new temporary directory)")
    ap.add_argument("--trees-dir", help="use the trees already made here")
    ap.add_argument("--which", default="abcdefghijkl")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--load-runs", type=int,
                    help="timed runs per tool under load (default: half of --runs, at least 1; "
                         "0: no run under load)")
    ap.add_argument("--windowed-runs", type=int, default=5,
                    help="runs of the windowed program per tree (0: none)")
    ap.add_argument("--two-cores", default="l",
                    help="trees of --which measured once more on two cores, into a block of "
                         "their own")
    ap.add_argument("--seed", type=int, default=20260601)
    ap.add_argument("--results", default=os.path.join(HERE, "RESULTS.md"))
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("--reproduce", default="bench/run.sh")
    ap.add_argument("--block", default="results",
                    help="the block of the results file that this run replaces")
    args = ap.parse_args()
    args.driver = os.path.abspath(args.driver)
    args.program = args.program and os.path.abspath(args.program)
    args.results_bench = args.results_bench and os.path.abspath(args.results_bench)
    if args.load_runs is None:
        args.load_runs = max(1, args.runs // 2)
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGHUP, stop_on_signal)

    # The trees of --two-cores, again on the first two cores of this run's (as taskset -c 0,1
    # would); not when this run has two cores or fewer already.
    cpus = sorted(os.sched_getaffinity(0))
    two = [t for t in args.two_cores if t in args.which] if len(cpus) > 2 else []
    parts = estimate(args, two)
    print(f"Estimated duration: about {sum(parts.values()) / 60:.0f} minutes ("
          + ", ".join(f"{k} {v / 60:.0f}" for k, v in parts.items()) + "), from the medians of "
          "an earlier run on 8 cores", flush=True)

    work = args.work or tempfile.mkdtemp(prefix="varnick-bench-")
    os.makedirs(work, exist_ok=True)
    trees = os.path.abspath(args.trees_dir or os.path.join(work, "trees"))
    c_note = ""
    c_files = 200
    if not args.trees_dir:
        # About 8 GiB for tree a, 1.6 GiB for b and 200 x 48 MiB for c, 0.3 and 1 GiB for d
        # and e, 2.5 and 9 GiB for f and g, 7 GiB for h, 4 GiB for i, 1 GiB for j, 0.5 GiB for
        # k, 0.1 GiB for l, plus room to spare.
        free = shutil.disk_usage(work).free
        need_ab = (11 + 2 * ("d" in args.which) + 2 * ("e" in args.which) + 3 * ("f" in args.which)
                   + 10 * ("g" in args.which) + 8 * ("h" in args.which) + 5 * ("i" in args.which)
                   + 2 * ("j" in args.which) + 1 * ("k" in args.which)
                   + 1 * ("l" in args.which)) * GIB
        if "c" in args.which and free < need_ab + 10 * GIB + 2 * GIB:
            c_files = max(20, int((free - need_ab - 2 * GIB) / (48 << 20)) // 4 * 4)
            c_note = (f"Tree c scaled down to {c_files} files (only {free / GIB:.0f} GiB free "
                      f"on the work disk).")
            print(c_note, flush=True)
        shutil.rmtree(trees, ignore_errors=True)  # trees of an earlier run in this work dir
        sh([sys.executable, os.path.join(HERE, "gen_trees.py"), trees, "--seed", str(args.seed),
            "--trees", args.which, "--c-files", str(c_files)])
    else:
        absent = [t for t in args.which if not os.path.isdir(os.path.join(trees, t))]
        if absent:
            # A peer given a missing directory fails, but not every tool does: stop before any.
            ap.error(f"--trees-dir {trees} has no tree {', '.join(absent)} (bench/gen_trees.py "
                     "makes them)")
        n = len(os.listdir(os.path.join(trees, "c"))) if "c" in args.which else 0
        if n:
            c_files, _, _ = tree_stats(os.path.join(trees, "c"))
            if c_files != 200:
                c_note = f"Tree c scaled down to {c_files} files."

    rows, pinned = [], []
    try:
        base = baseline_rss(args, work)
        start = startup(args, work) if args.program and args.windowed_runs > 0 else None
        lists = None
        try:
            for name in args.which:
                rows.append(run_tree(args, name, os.path.join(trees, name), work, full=True))
            if args.results_bench:
                lists = lists_load(args, work)
        finally:
            if rows:
                report(rows, args, c_note, base, args.block, len(cpus), start, lists)
        if two:
            os.sched_setaffinity(0, cpus[:2])
            try:
                base = baseline_rss(args, work)
                for name in two:
                    pinned.append(run_tree(args, name, os.path.join(trees, name), work,
                                           full=False))
            finally:
                os.sched_setaffinity(0, cpus)
                if pinned:
                    report(pinned, args, c_note if "c" in two else "", base,
                           args.block + "-2cores-same-run", 2)
    finally:
        if not args.keep and not args.work and not args.trees_dir:
            shutil.rmtree(work, ignore_errors=True)
    failed = sorted({r["name"] for r in rows + pinned if not all(r["same"].values())})
    if failed:
        print("FAILED: sets differ on tree(s) " + ", ".join(failed), file=sys.stderr)
        return 1
    print("results written to", args.results)
    return 0


if __name__ == "__main__":
    sys.exit(main())
