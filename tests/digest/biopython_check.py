#!/usr/bin/python3
"""kelvo-digest against Biopython's Bio.Restriction (Debian's python3-biopython).

    /usr/bin/python3 tests/digest/biopython_check.py BUILD_BIN_DIR

Simulated alignments with gaps ('-' and '.'), lower and upper case, ambiguity
codes, N, '?' and U in the data, sites planted at both ends and across the end
of the molecule, are digested by kelvo-digest with every enzyme of its set
"sold", as lines and as circles, for sites and for fragments. The counts per
sample and shared per pair must equal those formed from Bio.Restriction's own
results: the sites from its site search (FormattedSeq.finditer over the
enzyme's compiled site, which finds both strands and a palindrome once), the
fragments from search(), which returns the top-strand cuts. Two sites share
when they stand at the same alignment column.

Unknown bases: where a window of the data holds only A, C, G and T, Biopython
scores it; where it holds a coded letter, the letters are weighed as the sets
of bases they stand for: a letter that allows no base of the site there makes
it absent, letters that allow only bases of the site make it a site (Biopython
agrees wherever its expressions match), and otherwise the site is open. The
site positions (columns where some sample has the site) at which some sample
is open are left out for every sample: kelvo-digest's counts must equal the
counts without them, and its note must give their number and the number of
samples open there. With --unknown absent a site whose span holds a coded
letter is not one, as before. The set "sold" is Biopython's commercial
enzymes without those of make_table.py's MODIFIED_BASE and those whose site
holds fewer than 4 specified bases, and without --keep-isoschizomers only the
first enzyme (in the table's order) of each recognition site on either strand
is written. Exit status 0 when everything agrees.
"""
import os
import random
import re
import subprocess
import sys
import tempfile

from Bio.Restriction import Restriction as R
from Bio.Restriction.Restriction_Dictionary import rest_dict
from Bio.Seq import Seq

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "enzymes"))
from make_table import MODIFIED_BASE  # noqa: E402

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
                s[rng.randrange(length)] = rng.choice("NRYKMSWBDHV?")
            a = rng.randrange(length - 12)          # a run of unknown bases
            k = rng.randint(1, 12)
            s[a:a + k] = ["N"] * k
            if i == 3:
                s = ["U" if b == "T" else b for b in s]   # an RNA sample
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
    """The alignment column of each base, and the bases as kelvo-digest reads
    them: U as T, '?' as N."""
    cols, bases = [], []
    for c, ch in enumerate(row):
        if ch not in "-.":
            cols.append(c)
            bases.append({"U": "T", "?": "N"}.get(ch.upper(), ch.upper()))
    return cols, "".join(bases)


MASK = {"A": 1, "C": 2, "G": 4, "T": 8, "R": 5, "Y": 10, "S": 6, "W": 9, "K": 12, "M": 3,
        "B": 14, "D": 13, "H": 11, "V": 7, "N": 15}


def weigh(window, site):
    """'absent', 'site' or 'open': the data letters against the site's, as sets."""
    state = "site"
    for d, s in zip(window, site):
        if MASK[d] & MASK[s] == 0:
            return "absent"
        if MASK[d] & ~MASK[s]:
            state = "open"
    return state


def coded_windows(enzyme, bases, circular):
    """start -> 'site' or 'open' for the windows that hold a coded letter."""
    size, n = enzyme.size, len(bases)
    site = rest_dict[str(enzyme)]["site"]
    reverse = str(Seq(site).reverse_complement())
    out = {}
    for start in range(n if circular else n - size + 1):
        if circular and size > n:
            break
        window = "".join(bases[(start + j) % n] for j in range(size))
        if all(b in ACGT for b in window):
            continue
        states = {weigh(window, site), weigh(window, reverse)}
        if "site" in states:
            out[start] = "site"
        elif "open" in states:
            out[start] = "open"
    return out


def pair_counts(sets):
    n = len(sets)
    return [len(sets[i]) for i in range(n)], [len(sets[i] & sets[j]) for i in range(n) for j in range(i + 1, n)]


def biopython_sites(enzyme, bases, circular):
    fseq = R.FormattedSeq(Seq(bases), linear=not circular)
    return [start - 1 for start, _ in fseq.finditer(enzyme.compsite, enzyme.size)]


def expected_sites(enzyme, rows, circular, unknown):
    """The counts, and (site positions left out, samples open there)."""
    sets, opened = [], []
    for row in rows:
        cols, bases = columns_of(row)
        found, open_here = set(), set()
        coded = coded_windows(enzyme, bases, circular) if unknown != "absent" else {}
        for start in biopython_sites(enzyme, bases, circular):
            span = [(start + j) % len(bases) for j in range(enzyme.size)]
            if all(bases[p] in ACGT for p in span):
                found.add(cols[start])
            elif unknown != "absent" and coded.get(start) != "site":
                failures.append("fixture: Biopython finds %s at %d of %s, weighed %s"
                                % (enzyme, start, bases[start:start + enzyme.size], coded.get(start)))
        for start, state in coded.items():
            (found if state == "site" else open_here).add(cols[start])
        sets.append(found)
        opened.append(open_here)
    positions = set().union(*sets)
    left = positions & set().union(*opened)
    samples = sum(1 for o in opened if o & positions)
    return pair_counts([s - left for s in sets]), (len(left), samples)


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


def check(label, rows, enzymes, circular, fragments, options=(), unknown="left-out"):
    n = len(rows)
    names = ["s%d" % (i + 1) for i in range(n)]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "aln.fasta")
        write_fasta(path, names, rows)
        args = [DIGEST, "--enzymes", ",".join(enzymes), "--keep-isoschizomers", *options, path]
        if circular:
            args.append("--circular")
        if fragments:
            args.append("--fragments")
        run = subprocess.run(args, capture_output=True, text=True)
        if run.returncode != 0:
            failures.append("%s: kelvo-digest failed: %s" % (label, run.stderr))
            return
        got = parse_output(run.stdout, n)
    notes = {}
    for line in run.stderr.splitlines():
        m = re.fullmatch(r"kelvo-digest: (\S+): (\d+) site positions? left out, unknown in (\d+) samples?", line)
        if m:
            notes[m.group(1)] = (int(m.group(2)), int(m.group(3)))
    compared = left_out = 0
    for name in enzymes:
        enzyme = getattr(R, name)
        if fragments:
            per, shared = expected_fragments(enzyme, rows, circular)
            informative = any(len(enzyme.search(Seq(columns_of(r)[1]), linear=not circular)) for r in rows)
        else:
            (per, shared), left = expected_sites(enzyme, rows, circular, unknown)
            informative = any(per)
            left_out += left[0]
            if notes.get(name, (0, 0)) != left:
                failures.append("%s: %s: left out %s, expected %s" % (label, name, notes.get(name, (0, 0)), left))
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
    print("%s: %d enzymes compared, %d site positions left out" % (label, compared, left_out))


def specified(site):
    return sum({1: 1.0, 2: 0.5, 3: 0.20751874963942190927}.get(bin(MASK[c]).count("1"), 0.0) for c in site)


def check_isoschizomers(rows, sold):
    """Without --keep-isoschizomers: the first enzyme of each site, either strand."""
    names = ["s%d" % (i + 1) for i in range(len(rows))]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "aln.fasta")
        write_fasta(path, names, rows)
        run = subprocess.run([DIGEST, "--enzymes", "sold", path], capture_output=True, text=True)
    if run.returncode != 0:
        failures.append("isoschizomers: kelvo-digest failed: %s" % run.stderr)
        return
    got = set(parse_output(run.stdout, len(rows)))
    first = {}
    for name in sorted(sold, key=lambda k: (k.lower(), k)):
        site = rest_dict[name]["site"]
        key = min(site, str(Seq(site).reverse_complement()))
        first.setdefault(key, name)
    kept = set(first.values())
    informative = {n for n in sold if any(biopython_sites(getattr(R, n), columns_of(r)[1], False) for r in rows)}
    if got != kept & informative:
        failures.append("isoschizomers: written %s, expected %s" % (sorted(got ^ (kept & informative)), "the first per site"))
    print("isoschizomers: %d enzymes of %d distinct sites written" % (len(got), len(kept)))


def main():
    rng = random.Random(20261224)
    commercial = sorted(k for k, v in rest_dict.items() if v["suppl"] and "|" not in v["site"])
    # kelvo-digest's set "sold": no enzyme that needs a modified base, no site
    # of fewer than 4 specified bases.
    commercial = [k for k in commercial if k not in MODIFIED_BASE and specified(rest_dict[k]["site"]) >= 4]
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
        check("sites with unknown bases, %s" % shape, ambiguous, commercial, circular, False)
        check("sites with unknown bases scored absent, %s" % shape, ambiguous, commercial, circular, False,
              ("--unknown", "absent"), "absent")
        check("fragments, %s" % shape, plain, commercial, circular, True)
        check("sites across gap columns, %s" % shape, gapped, ["HinfI", "EcoRI", "MboII", "TfiI"], circular, False)
    check_isoschizomers(plain, commercial)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
