#!/usr/bin/python3
"""kelvo-digest against Biopython's Bio.Restriction (Debian's python3-biopython).

    /usr/bin/python3 tests/digest/biopython_check.py BUILD_BIN_DIR

Simulated alignments with gaps ('-' and '.'), lower and upper case, ambiguity
codes in the data, sites planted at both ends and across the end of the
molecule, are digested by kelvo-digest with every commercially available
enzyme, as lines and as circles, for sites and for fragments. The counts per
sample and shared per pair must equal those formed from Bio.Restriction's own
results: the sites from its site search (FormattedSeq.finditer over the
enzyme's compiled site, which finds both strands and a palindrome once), the
fragments from search(), which returns the top-strand cuts. A site whose span
holds an ambiguity code in the data is not one (kelvo-digest scores no base
there; Biopython's N in a site would match it), and two sites share when they
stand at the same alignment column. Exit status 0 when everything agrees.
"""
import os
import random
import subprocess
import sys
import tempfile

from Bio.Restriction import Restriction as R
from Bio.Restriction.Restriction_Dictionary import rest_dict
from Bio.Seq import Seq

BIN = sys.argv[1]
DIGEST = os.path.join(BIN, "kelvo-digest")
ACGT = set("ACGT")
failures = []


def simulate(rng, n, length, ambiguous, planted):
    """An alignment of n samples: substitutions, gap runs, case, '.' gaps."""
    root = [rng.choice("ACGT") for _ in range(length)]
    rows = []
    for i in range(n):
        s = list(root)
        for k in range(length):
            if rng.random() < 0.03:
                s[k] = rng.choice("ACGT")
        for _ in range(rng.randint(1, 6)):       # deletions: gap columns in this row
            a = rng.randrange(length)
            for k in range(a, min(length, a + rng.randint(1, 9))):
                s[k] = "-"
        if ambiguous:
            for _ in range(rng.randint(0, 8)):
                s[rng.randrange(length)] = rng.choice("NRYKMSWBDHV")
        rows.append(s)
    for i, where, text in planted:
        row = rows[i]
        if where == "start":
            row[:len(text)] = list(text)
        else:
            row[length - len(text):] = list(text)
    out = []
    for i, s in enumerate(rows):
        text = "".join(s)
        if i % 3 == 1:
            text = text.lower()
        if i % 4 == 2:
            text = text.replace("-", ".")
        out.append(text)
    return out


def write_fasta(path, names, rows):
    with open(path, "w") as f:
        for name, row in zip(names, rows):
            f.write(">%s sample %s\n" % (name, name))
            for k in range(0, len(row), 60):
                f.write(row[k:k + 60] + "\n")


def parse_output(text, n):
    """enzyme name -> (site, r text, per-sample counts, shared counts)."""
    import re
    body = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    entries = {}
    parts = body.split("@R ")[1:]
    for part in parts:
        title, rest = part.split("\n", 1)
        name, site = title.split()
        rline, table = rest.split("\n", 1)
        numbers = [int(x) for x in table.split()]
        assert len(numbers) == n * (n + 1) // 2, (name, len(numbers))
        entries[name] = (site, rline.split("=")[1].strip(), numbers[:n], numbers[n:])
    return entries


def columns_of(row):
    cols, bases = [], []
    for c, ch in enumerate(row):
        if ch not in "-.":
            cols.append(c)
            bases.append(ch.upper())
    return cols, "".join(bases)


def pair_counts(sets):
    n = len(sets)
    return [len(sets[i]) for i in range(n)], [len(sets[i] & sets[j]) for i in range(n) for j in range(i + 1, n)]


def expected_sites(enzyme, rows, circular):
    sets = []
    for row in rows:
        cols, bases = columns_of(row)
        fseq = R.FormattedSeq(Seq(bases), linear=not circular)
        found = set()
        for start, _ in fseq.finditer(enzyme.compsite, enzyme.size):
            span = [(start - 1 + j) % len(bases) for j in range(enzyme.size)]
            if all(bases[p] in ACGT for p in span):
                found.add(cols[start - 1])
        sets.append(found)
    return pair_counts(sets)


def expected_fragments(enzyme, rows, circular):
    sets = []
    for row in rows:
        cols, bases = columns_of(row)
        cuts = sorted(set(enzyme.search(Seq(bases), linear=not circular)))
        cutcols = [cols[k - 1] for k in cuts]      # the first base after each cut
        if circular:
            frags = {(cutcols[k], cutcols[(k + 1) % len(cutcols)]) for k in range(len(cutcols))}
        else:
            ends = [cols[0]] + cutcols + [cols[-1] + 1]
            frags = {(ends[k], ends[k + 1]) for k in range(len(ends) - 1)}
        sets.append(frags)
    return pair_counts(sets)


def r_expected(site):
    import math
    r = 0.0
    for c in site:
        k = {"A": 1, "C": 1, "G": 1, "T": 1, "N": 4}.get(c, 3 if c in "BDHV" else 2)
        r += {1: 1.0, 2: 0.5, 3: 0.20751874963942190927, 4: 0.0}[k]
    return r


def check(label, rows, enzymes, circular, fragments):
    n = len(rows)
    names = ["s%d" % (i + 1) for i in range(n)]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "aln.fasta")
        write_fasta(path, names, rows)
        args = [DIGEST, "--enzymes", ",".join(enzymes), path]
        if circular:
            args.append("--circular")
        if fragments:
            args.append("--fragments")
        run = subprocess.run(args, capture_output=True, text=True)
        if run.returncode != 0:
            failures.append("%s: kelvo-digest failed: %s" % (label, run.stderr))
            return
        got = parse_output(run.stdout, n)
    compared = 0
    for name in enzymes:
        enzyme = getattr(R, name)
        if fragments:
            per, shared = expected_fragments(enzyme, rows, circular)
            informative = any(len(enzyme.search(Seq(columns_of(r)[1]), linear=not circular)) for r in rows)
        else:
            per, shared = expected_sites(enzyme, rows, circular)
            informative = any(per)
        if not informative:
            if name in got:
                failures.append("%s: %s has no site but is written" % (label, name))
            continue
        if name not in got:
            failures.append("%s: %s is left out, Biopython finds %s" % (label, name, per))
            continue
        site, rtext, gper, gshared = got[name]
        compared += 1
        if site != rest_dict[name]["site"]:
            failures.append("%s: %s titled with %s" % (label, name, site))
        if float(rtext) != r_expected(site):
            failures.append("%s: %s r = %s, expected %r" % (label, name, rtext, r_expected(site)))
        if gper != per or gshared != shared:
            failures.append("%s: %s counts %s %s, Biopython %s %s" % (label, name, gper, gshared[:12], per, shared[:12]))
    print("%s: %d enzymes compared" % (label, compared))


def main():
    rng = random.Random(20261224)
    commercial = sorted(k for k, v in rest_dict.items() if v["suppl"] and "|" not in v["site"])
    # Sites at both ends and across the end (row, where, text): HinfI GANTC at
    # the start, AvaII GGWCC at the end, MboII's TCTTC (its bottom strand) at
    # the end, EcoRI at the start, AvaII and MboII across the end of rows 4
    # and 6, HinfI across the end of row 5 and at the start of row 7.
    planted = [(0, "start", "GAATCAAAAA"), (1, "end", "AAAAGGTCC"), (2, "end", "TTTTTCTTCTT"),
               (3, "start", "GAATTCTTTT"), (4, "end", "AAAAGG"), (4, "start", "TCCAAA"),
               (6, "end", "GAAG"), (6, "start", "ATTTTTTTTT"), (5, "end", "TTTTGA"),
               (5, "start", "CTCAAA"), (7, "start", "GACTCTTTTT")]
    plain = simulate(rng, 8, 1500, False, planted)
    ambiguous = simulate(rng, 8, 1500, True, planted)
    # A site whose span holds a gap column: the ungapped sequences have it.
    gapped = ["ACGTGAA--TCTTGAA-TTCAA", "ACGTGAATTTCTTGAAATTCAA", "ACGTG-A--TCTTG-AATTCAA"]
    # The planted sites across the end are there for Biopython too.
    for row, name in ((4, "AvaII"), (6, "MboII"), (5, "HinfI")):
        for rows in (plain, ambiguous):
            bases = columns_of(rows[row])[1]
            enzyme = getattr(R, name)
            starts = [st for st, _ in R.FormattedSeq(Seq(bases), linear=False).finditer(enzyme.compsite, enzyme.size)]
            if not any(st + enzyme.size - 1 > len(bases) for st in starts):
                failures.append("fixture: no %s site across the end of row %d" % (name, row))
    for circular in (False, True):
        shape = "circle" if circular else "line"
        check("sites, %s" % shape, plain, commercial, circular, False)
        check("sites with ambiguity codes, %s" % shape, ambiguous, commercial, circular, False)
        check("fragments, %s" % shape, plain, commercial, circular, True)
        check("sites across gap columns, %s" % shape, gapped, ["HinfI", "EcoRI", "MboII", "TfiI"], circular, False)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
