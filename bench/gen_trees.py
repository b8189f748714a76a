#!/usr/bin/env python3
"""Generates the benchmark trees, deterministically from a seed.

    gen_trees.py OUTDIR [--seed N] [--trees abc] [--c-files N]

OUTDIR/a  20,000 files of 1 KiB - 2 MiB (sizes log-uniform, as real collections are: many small
          files, few large), in nested directories. 25% of them are copied 1-3 times under
          other names into other directories. 1,500 more files have the size and content of an
          original except for one byte: the first, one in the middle, or the last (500 each).
OUTDIR/b  200,000 small files of 0 - 16 KiB in a deep tree (chains of directories up to 40
          levels); 20% of them are copies of others, 1% are empty.
OUTDIR/c  200 files of 32 - 64 MiB; half of them form pairs of equal files (50 pairs), the
          other half have sizes of their own.
OUTDIR/d  30,000 small files of a dozen sizes (31 B - 20 KiB, about 2,500 files per size, as
          caches, thumbnails and fixed-size records are), different contents; 4% of them are
          copies of others.
OUTDIR/e  30,000 files of a dozen sizes (17 - 40 KiB) whose files of one size share their
          first and last 8 KiB and differ in the middle; 4% are copies of others.
OUTDIR/f  as d with 300,000 files (about 25,000 per size).
OUTDIR/g  as e with 300,000 files.
OUTDIR/h  as d with 1,000,000 files.
OUTDIR/i  1,000,000 tiny files (16 - 200 B) in 25,250 directories (250 directories of 100
          sub-directories each, 40 files in each of those): far more directories than a scan
          keeps open at once. 5% of them are copies of others.
OUTDIR/j  a machine's files: a copy of /usr/share (regular files only, no hidden names, no
          links), plus copies of 10% of its non-empty files under other names in other
          directories of the copy.
OUTDIR/k  100,000 tiny files as in i, in i's 25,250 directories (4 files in each leaf).
OUTDIR/l  10,000 tiny files as in i, in 2,525 directories (25 directories of 100
          sub-directories each, 4 files in each of those).

No tree holds hidden names, symbolic links or hard links: every tool sees the same files.
Names hold only letters, digits, "_", "-" and ".", so every tool's output parses alike (tree j
keeps the names of /usr/share, leaving out those with a line break or that are not UTF-8).
Content: slices of one random pool at random offsets, each file starting with a 16-byte header
of its own (so two files meant to differ never come out equal by chance).
"""
import argparse
import os
import random
import struct

POOL_SIZE = 256 << 20
KIB = 1024
MIB = 1024 * 1024


class Maker:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.pool = b"".join(self.rng.randbytes(1 << 24) for _ in range(POOL_SIZE >> 24))
        self.pool_view = memoryview(self.pool)
        self.serial = 0
        self.seed = seed

    def content(self, size):
        """Fresh content of the given size: header + pool slices."""
        self.serial += 1
        head = struct.pack("<QQ", self.serial, self.seed)[:size]
        parts = [head]
        left = size - len(head)
        while left > 0:
            n = min(left, POOL_SIZE // 2)
            off = self.rng.randrange(0, POOL_SIZE - n + 1)
            parts.append(self.pool_view[off:off + n])
            left -= n
        return parts

    def name(self, ext_choices=("bin", "dat", "jpg", "mp3", "txt", "doc", "")):
        stem = "".join(self.rng.choice("abcdefghijklmnopqrstuvwxyz0123456789_-") for _ in
                       range(self.rng.randint(4, 14)))
        ext = self.rng.choice(ext_choices)
        return stem + ("." + ext if ext else "")


def write(path, parts):
    with open(path, "wb") as f:
        for p in parts:
            f.write(p)


def make_dirs(m, root, count, max_depth, window):
    """count directories below root; each one's parent is one of the `window` made just before
    it (so chains grow deep), capped at max_depth levels."""
    dirs = [(root, 0)]
    os.makedirs(root, exist_ok=True)
    for k in range(count):
        lo = max(0, len(dirs) - window)
        parent, depth = dirs[m.rng.randrange(lo, len(dirs))]
        if depth >= max_depth:
            parent, depth = dirs[m.rng.randrange(0, len(dirs))]
            if depth >= max_depth:
                parent, depth = root, 0
        path = os.path.join(parent, "d%05d_%s" % (k, m.name(("",))))
        os.mkdir(path)
        dirs.append((path, depth + 1))
    return [d for d, _ in dirs]


def unique_path(m, dirs, taken, index, prefix):
    d = m.rng.choice(dirs)
    p = os.path.join(d, "%s%06d_%s" % (prefix, index, m.name()))
    assert p not in taken
    taken.add(p)
    return p


def log_uniform_size(m, lo, hi):
    import math
    return int(math.exp(m.rng.uniform(math.log(lo), math.log(hi + 1)))) if hi > lo else lo


def tree_a(m, root):
    dirs = make_dirs(m, root, 600, 5, 50)
    taken = set()
    originals = []
    for i in range(20000):
        size = min(2 * MIB, max(KIB, log_uniform_size(m, KIB, 2 * MIB)))
        parts = m.content(size)
        path = unique_path(m, dirs, taken, i, "f")
        write(path, parts)
        originals.append((path, size))
    for i, (src, size) in enumerate(m.rng.sample(originals, len(originals) // 4)):
        data = open(src, "rb").read()
        for c in range(m.rng.randint(1, 3)):
            write(unique_path(m, dirs, taken, i * 4 + c, "c"), [data])
    # Near copies: same size, one byte different.
    for i, (src, size) in enumerate(m.rng.sample(originals, 1500)):
        data = bytearray(open(src, "rb").read())
        where = (0, size // 2, size - 1)[i % 3]
        data[where] ^= 0x5A
        write(unique_path(m, dirs, taken, i, "v"), [data])


def tree_b(m, root):
    dirs = make_dirs(m, root, 4000, 40, 8)
    taken = set()
    made = []
    total = 200000
    copies = total // 5
    for i in range(total - copies):
        r = m.rng.random()
        size = 0 if r < 0.01 else m.rng.randint(1, 16 * KIB)
        path = unique_path(m, dirs, taken, i, "s")
        if size:
            parts = m.content(size)
            write(path, parts)
            made.append(path)
        else:
            write(path, [])
    for i in range(copies):
        src = m.rng.choice(made)
        data = open(src, "rb").read()
        write(unique_path(m, dirs, taken, i, "k"), [data])


def tree_c(m, root, files):
    dirs = make_dirs(m, root, 10, 2, 10)
    taken = set()
    singles = files // 2
    pairs = (files - singles) // 2
    for i in range(singles):
        size = m.rng.randint(32 * MIB, 64 * MIB)
        write(unique_path(m, dirs, taken, i, "u"), m.content(size))
    for i in range(pairs):
        size = m.rng.randint(32 * MIB, 64 * MIB)
        parts = m.content(size)
        write(unique_path(m, dirs, taken, i, "p"), parts)
        write(unique_path(m, dirs, taken, i, "q"), parts)


D_SIZES = [31, 100, 512, 1000, 2048, 3000, 4096, 5000, 8192, 10000, 16384, 20480]
E_SIZES = [17 * KIB + 5, 18 * KIB, 20 * KIB, 21 * KIB + 100, 24 * KIB, 25 * KIB + 3, 28 * KIB,
           30 * KIB, 32 * KIB, 33 * KIB + 7, 36 * KIB, 40 * KIB]


def tree_many_per_size(m, root, total, shared_ends):
    """total files over a dozen sizes, different contents, 4% copies. With shared_ends the files
    of one size share their first and last 8 KiB and differ only in the middle."""
    dirs = make_dirs(m, root, max(10, total // 100), 6, 20)
    taken = set()
    sizes = E_SIZES if shared_ends else D_SIZES
    ends = {s: (m.rng.randbytes(8 * KIB), m.rng.randbytes(8 * KIB)) for s in sizes}
    copies = total * 4 // 100
    made = []
    for i in range(total - copies):
        size = sizes[i % len(sizes)]
        if shared_ends:
            head, tail = ends[size]
            middle = b"".join(bytes(p) for p in m.content(size - 16 * KIB))
            data = head + middle + tail
        else:
            data = b"".join(bytes(p) for p in m.content(size))
        path = unique_path(m, dirs, taken, i, "n")
        write(path, [data])
        if i % 25 == 0:
            made.append(path)
    for i in range(copies):
        src = made[i % len(made)]
        with open(src, "rb") as f:
            data = f.read()
        write(unique_path(m, dirs, taken, i, "k"), [data])


def tree_tiny(m, root, total, tops=250, subs=100):
    """total tiny files spread evenly over tops x subs leaf directories; 5% copies."""
    leaves = []
    for t in range(tops):
        top = os.path.join(root, "t%03d_%s" % (t, m.name(("",))))
        for k in range(subs):
            leaves.append(os.path.join(top, "s%03d" % k))
            os.makedirs(leaves[-1])
    copies = total * 5 // 100
    made = []
    for i in range(total):
        path = os.path.join(leaves[i % len(leaves)], "t%07d_%s" % (i, m.name()))
        if i >= total - copies:
            with open(made[m.rng.randrange(len(made))], "rb") as f:
                data = f.read()
        else:
            data = b"".join(bytes(p) for p in m.content(m.rng.randint(16, 200)))
            if i % 20 == 0:
                made.append(path)
        write(path, [data])


def usable_name(name):
    try:
        name.encode("utf-8")
    except UnicodeEncodeError:
        return False
    return not name.startswith(".") and "\n" not in name and "\r" not in name


def tree_machine(m, root, source="/usr/share"):
    """A copy of source with regular files only (no hidden names, no links, every file a new
    inode), then copies of 10% of its non-empty files in other directories of the copy."""
    files, dirs = [], []
    for here, ds, fs in os.walk(source):
        ds[:] = sorted(d for d in ds if usable_name(d) and not os.path.islink(os.path.join(here, d)))
        target = os.path.join(root, os.path.relpath(here, source))
        os.makedirs(target, exist_ok=True)
        dirs.append(target)
        for n in sorted(fs):
            src = os.path.join(here, n)
            if not usable_name(n) or not os.path.isfile(src) or os.path.islink(src):
                continue
            try:
                with open(src, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            write(os.path.join(target, n), [data])
            if data:
                files.append(os.path.join(target, n))
    for i, src in enumerate(m.rng.sample(files, len(files) // 10)):
        with open(src, "rb") as f:
            data = f.read()
        write(os.path.join(m.rng.choice(dirs), "copy%06d_%s" % (i, os.path.basename(src))), [data])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--seed", type=int, default=20260601)
    ap.add_argument("--trees", default="abc")
    ap.add_argument("--c-files", type=int, default=200)
    args = ap.parse_args()
    for t in args.trees:
        # Each tree from its own stream, so one tree comes out the same whichever are made.
        m = Maker(args.seed * 31 + ord(t))
        root = os.path.join(args.outdir, t)
        if t == "a":
            tree_a(m, root)
        elif t == "b":
            tree_b(m, root)
        elif t == "c":
            tree_c(m, root, args.c_files)
        elif t in "dfh":
            tree_many_per_size(m, root, {"d": 30000, "f": 300000, "h": 1000000}[t], False)
        elif t in "eg":
            tree_many_per_size(m, root, {"e": 30000, "g": 300000}[t], True)
        elif t == "i":
            tree_tiny(m, root, 1000000)
        elif t == "k":
            tree_tiny(m, root, 100000)
        elif t == "l":
            tree_tiny(m, root, 10000, tops=25)
        elif t == "j":
            tree_machine(m, root)
        print("made tree", t, "in", root, flush=True)


if __name__ == "__main__":
    main()
