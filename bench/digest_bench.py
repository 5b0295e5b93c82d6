#!/usr/bin/python3
"""kelvo-digest beside Biopython's Bio.Restriction on the same sequences and enzymes.

    /usr/bin/python3 bench/digest_bench.py BUILD_DIR [--samples 256] [--length 16569]
                     [--biopython-sequences 32] [--fragments] [--keep]

Simulates an alignment of SAMPLES circular sequences of LENGTH bases (a random
root with 2 % substitutions per sample, a few gap runs), then times

  kelvo-digest --enzymes <every commercially available enzyme> --circular ...
      the whole run: reading the FASTA, the sites of all enzymes in every
      sequence, the counts of every pair, the kelvo input file written;
      pinned to one processor (taskset -c 0) where taskset exists;
  RestrictionBatch(CommOnly).search(seq, linear=False)
      Biopython's search of the same enzymes in each sequence (the cut
      positions only, no pair counts), on the first --biopython-sequences
      sequences, its time scaled to all of them (the search takes the same
      time for every sequence; give --biopython-sequences SAMPLES to time
      them all).

It prints both times, their ratio, and whether kelvo-digest stayed under a
second and ran at least 20 times as fast. Biopython comes from Debian's
python3-biopython; run with /usr/bin/python3. Exit status 1 when a target is
missed.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

from Bio.Restriction import CommOnly, RestrictionBatch
from Bio.Seq import Seq


def simulate(samples, length, seed):
    rng = random.Random(seed)
    root = [rng.choice("ACGT") for _ in range(length)]
    rows = []
    for _ in range(samples):
        s = list(root)
        for k in range(length):
            if rng.random() < 0.02:
                s[k] = rng.choice("ACGT")
        for _ in range(3):
            a = rng.randrange(length)
            for k in range(a, min(length, a + rng.randint(1, 9))):
                s[k] = "-"
        rows.append("".join(s))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--samples", type=int, default=256)
    parser.add_argument("--length", type=int, default=16569)
    parser.add_argument("--biopython-sequences", type=int, default=32)
    parser.add_argument("--fragments", action="store_true")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    digest = os.path.join(args.build, "bin", "kelvo-digest")
    if not os.access(digest, os.X_OK):
        sys.exit("digest_bench: no %s (build first)" % digest)

    # kelvo-digest's set "sold": the commercial enzymes without those that
    # need a modified base or have a site of fewer than 4 specified bases;
    # every isoschizomer kept, so that both programs search the same enzymes.
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "enzymes"))
    from make_table import MODIFIED_BASE
    listing = subprocess.run([digest, "--list-enzymes"], capture_output=True, text=True, check=True).stdout
    r_of = {f[0]: float(f[-1]) for f in (line.split() for line in listing.splitlines() if not line.startswith("#"))}
    batch = RestrictionBatch([e for e in CommOnly if str(e) not in MODIFIED_BASE and r_of.get(str(e), 0) >= 4])
    names = sorted(str(e) for e in batch)
    work = tempfile.mkdtemp(prefix="kelvo-digest-bench-")
    rows = simulate(args.samples, args.length, 1)
    fasta = os.path.join(work, "aligned.fasta")
    with open(fasta, "w") as f:
        for i, row in enumerate(rows):
            f.write(">S%03d\n" % (i + 1))
            for k in range(0, len(row), 70):
                f.write(row[k:k + 70] + "\n")

    command = [digest, "--enzymes", ",".join(names), "--keep-isoschizomers", "--circular", "-o", os.path.join(work, "aligned.dat"), fasta]
    if args.fragments:
        command.insert(-1, "--fragments")
    if shutil.which("taskset"):
        command = ["taskset", "-c", "0"] + command
    best = None
    for _ in range(3):
        start = time.perf_counter()
        run = subprocess.run(command, capture_output=True, text=True)
        seconds = time.perf_counter() - start
        if run.returncode != 0:
            sys.exit("digest_bench: kelvo-digest failed: " + run.stderr)
        best = seconds if best is None else min(best, seconds)

    timed = max(1, min(args.biopython_sequences, args.samples))
    start = time.perf_counter()
    for row in rows[:timed]:
        batch.search(Seq(row.replace("-", "")), linear=False)
    biopython = (time.perf_counter() - start) * args.samples / timed

    ratio = biopython / best
    print("%d sequences of %d bases, %d commercially available enzymes, %s"
          % (args.samples, args.length, len(names), "fragments" if args.fragments else "sites"))
    print("kelvo-digest      %8.3f s  (best of 3, whole run, one processor)" % best)
    print("Bio.Restriction   %8.3f s  (%s)" % (biopython, "measured" if timed == args.samples else
                                                 "%d sequences timed, scaled to %d" % (timed, args.samples)))
    print("ratio             %8.1f x" % ratio)
    under = best < 1.0
    faster = ratio >= 20.0
    print("under a second: %s; at least 20 times as fast: %s" % ("yes" if under else "NO", "yes" if faster else "NO"))
    if args.keep:
        print("files in", work)
    else:
        shutil.rmtree(work)
    return 0 if under and faster else 1


if __name__ == "__main__":
    sys.exit(main())
