#!/usr/bin/env python3
"""Times Varnick's scan against fdupes, jdupes, rdfind and rmlint on generated trees, checks that all
of them find the same duplicate sets, and writes the figures into bench/RESULTS.md.

Run it through bench/run.sh, which installs the peers and builds Varnick first. Alone:

    bench.py --driver build/bench-release/bench/varnick_bench [--work DIR] [--trees-dir DIR]
             [--which abc] [--runs N] [--seed N] [--results bench/RESULTS.md]

Every tool is asked for the same thing: files of equal content, recursively, without following
symbolic links, never counting two names of one file (hard links) as duplicates, and leaving
empty files out (Varnick never matches empty files by content; fdupes -n, jdupes without -z and
rdfind -ignoreempty true leave them out too, rmlint looks for duplicates only, -T df).

The number of cores is the process's CPU affinity: `taskset -c 0,1 bench/run.sh ...` measures
every tool on two cores.
"""
import argparse
import csv
import io
import json
import os
import re
import shutil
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
GIB = 1 << 30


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


def run_tree(args, name, tree, work):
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

    js = os.path.join(outdir, "hyperfine.json")
    hcmd = ["hyperfine", "--warmup", "0", "--runs", str(args.runs), "--export-json", js,
            "--style", "basic"]
    for t in TOOLS:
        hcmd += ["-n", t, cmds[t]]
    sh(hcmd)
    with open(js) as f:
        results = {r["command"]: r for r in json.load(f)["results"]}
    medians = {t: results[t]["median"] for t in TOOLS}
    files, ndirs, size, sharing = tree_stats(tree, shared=True)
    m = re.search(r"bytes_read=(\d+)", varnick_line)
    return {
        "name": name, "files": files, "dirs": ndirs, "bytes": size, "sharing": sharing,
        "bytes_read": int(m.group(1)) if m else 0,
        "nsets": len(sets["varnick"]), "ndups": sum(len(s) - 1 for s in sets["varnick"]),
        "same": same, "medians": medians, "rss": rss, "varnick_line": varnick_line,
        "runs": args.runs,
        "stddev": {t: results[t]["stddev"] for t in TOOLS},
    }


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


def report(rows, args, c_note, base):
    begin, end = BEGIN.format(args.block), END.format(args.block)
    cores = len(os.sched_getaffinity(0))
    target = TARGET_WALL_8 if cores >= 8 else TARGET_WALL_FEWER
    lines = [begin, ""]
    lines.append(f"Measured {time.strftime('%Y-%m-%d %H:%M')} on {cores} cores "
                 f"({cpu_model()}), {os.sysconf('SC_PAGE_SIZE') * os.sysconf('SC_PHYS_PAGES') / GIB:.0f} GiB RAM, "
                 f"warm page cache; seed {args.seed}; {args.runs} timed runs per tool after one warm-up run.")
    lines.append("")
    if c_note:
        lines += [c_note, ""]
    lines.append("Tree | files | dirs | size | dup. sets | duplicates | same sets as every peer")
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
                 f"{TARGET_WALL_FEWER} on fewer; '-' for smaller trees); bytes read at most 2 x the "
                 "bytes of the files that share their size with another file; memory above "
                 "start-up per file no more than the leanest peer's:")
    lines.append("")
    lines.append("Tree | wall / fastest peer | met | bytes read | bytes sharing a size | "
                 "read / sharing | met | KiB per file above start-up (varnick / leanest peer) | met")
    lines.append("--- | ---: | --- | ---: | ---: | ---: | --- | ---: | ---")
    for r in rows:
        m = r["medians"]
        wall = m["varnick"] / min(m[t] for t in PEERS)
        a = {t: max(r["rss"][t] - base[t], 0) for t in TOOLS}
        lean = min(a[t] for t in PEERS)
        per = a["varnick"] / max(r["files"], 1)
        per_lean = lean / max(r["files"], 1)
        read = r["bytes_read"] / r["sharing"] if r["sharing"] else 0.0
        within = wall <= target if cores >= 8 else wall < target
        met = "-" if r["files"] < TARGET_FILES else "yes" if within else "no"
        lines.append(f"{r['name']} | {wall:.2f} | {met} | "
                     f"{r['bytes_read'] / GIB:.2f} GiB | {r['sharing'] / GIB:.2f} GiB | {read:.2f} | "
                     f"{'yes' if read <= 2 else 'no'} | {per:.3f} / {per_lean:.3f} | "
                     f"{'yes' if a['varnick'] <= lean else 'no'}")
    lines.append("")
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", required=True)
    ap.add_argument("--work", help="work directory (default: a new temporary directory)")
    ap.add_argument("--trees-dir", help="use the trees already made here")
    ap.add_argument("--which", default="abcdefghij")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seed", type=int, default=20260601)
    ap.add_argument("--results", default=os.path.join(HERE, "RESULTS.md"))
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("--reproduce", default="bench/run.sh")
    ap.add_argument("--block", default="results",
                    help="the block of the results file that this run replaces")
    args = ap.parse_args()
    args.driver = os.path.abspath(args.driver)

    work = args.work or tempfile.mkdtemp(prefix="varnick-bench-")
    os.makedirs(work, exist_ok=True)
    trees = os.path.abspath(args.trees_dir or os.path.join(work, "trees"))
    c_note = ""
    c_files = 200
    if not args.trees_dir:
        # About 8 GiB for tree a, 1.6 GiB for b and 200 x 48 MiB for c, 0.3 and 1 GiB for d
        # and e, 2.5 and 9 GiB for f and g, 7 GiB for h, 4 GiB for i, 1 GiB for j, plus room to
        # spare.
        free = shutil.disk_usage(work).free
        need_ab = (11 + 2 * ("d" in args.which) + 2 * ("e" in args.which) + 3 * ("f" in args.which)
                   + 10 * ("g" in args.which) + 8 * ("h" in args.which) + 5 * ("i" in args.which)
                   + 2 * ("j" in args.which)) * GIB
        if "c" in args.which and free < need_ab + 10 * GIB + 2 * GIB:
            c_files = max(20, int((free - need_ab - 2 * GIB) / (48 << 20)) // 4 * 4)
            c_note = (f"Tree c scaled down to {c_files} files (only {free / GIB:.0f} GiB free "
                      f"on the work disk).")
            print(c_note, flush=True)
        shutil.rmtree(trees, ignore_errors=True)  # trees of an earlier run in this work dir
        sh([sys.executable, os.path.join(HERE, "gen_trees.py"), trees, "--seed", str(args.seed),
            "--trees", args.which, "--c-files", str(c_files)])
    else:
        n = len(os.listdir(os.path.join(trees, "c"))) if "c" in args.which else 0
        if n:
            c_files, _, _ = tree_stats(os.path.join(trees, "c"))
            if c_files != 200:
                c_note = f"Tree c scaled down to {c_files} files."

    rows = []
    base = baseline_rss(args, work)
    try:
        for name in args.which:
            rows.append(run_tree(args, name, os.path.join(trees, name), work))
    finally:
        if rows:
            report(rows, args, c_note, base)
        if not args.keep and not args.work and not args.trees_dir:
            shutil.rmtree(work, ignore_errors=True)
    failed = [r["name"] for r in rows if not all(r["same"].values())]
    if failed:
        print("FAILED: sets differ on tree(s) " + ", ".join(failed), file=sys.stderr)
        return 1
    print("results written to", args.results)
    return 0


if __name__ == "__main__":
    sys.exit(main())
