"""Round trips of kelvo-export's outputs through the readers of other programs.

    check_export.py BIN_DIR FIXTURES CHECK

CHECK is one of
  skbio       scikit-bio reads lsmat (tabs and --csv) with the names and the very
              doubles of the long table, which round to kelvo.dst's four decimals
  neighbor    PHYLIP's neighbor reads the phylip matrix without a question and
              writes a tree with every name
  nexus-mega  a small parser of this file reads the NEXUS (both triangles, the
              missing symbol) and MEGA outputs back to the same names and doubles

Site data, fragment data and standard errors are checked alike. Exit status 0
when every round trip holds, 1 on the first that does not, 77 (skipped, with the
reason) when the reader is not installed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

BIN, FIXTURES, CHECK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(SOURCE, "examples")
SKIP = 77

# Site data with names at the ten-character edge, the realistic site and
# fragment files of the examples, and a file with saturated pairs.
NAMES_EDGE = os.path.join(FIXTURES, "names_edge.dat")
SITES = os.path.join(EXAMPLES, "sites.dat")
FRAGMENTS = os.path.join(EXAMPLES, "fragment.dat")
SATURATED = os.path.join(FIXTURES, "saturated.dat")


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def run(args, cwd=None, stdin=""):
    done = subprocess.run(args, cwd=cwd, input=stdin.encode("latin-1"), capture_output=True)
    return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


def export(fmt, datafile, *options):
    status, out, err = run([os.path.join(BIN, "kelvo-export"), fmt, *options, datafile])
    if status != 0:
        fail("kelvo-export %s %s %s: status %d\n%s" % (fmt, " ".join(options), datafile, status, err))
    return out


def kelvo_dst(datafile):
    """The matrices kelvo itself writes for the file: title -> {(i, j): text}, i < j from 0."""
    work = tempfile.mkdtemp()
    try:
        status, _, err = run([os.path.join(BIN, "kelvo"), "-f" + datafile, "-o"], cwd=work, stdin="y\n")
        if status != 0:
            fail("kelvo on %s: status %d\n%s" % (datafile, status, err))
        with open(os.path.join(work, "kelvo.dst"), encoding="latin-1") as f:
            lines = f.read().split("\n")
    finally:
        shutil.rmtree(work)
    matrices, title, columns = {}, None, []
    for line in lines:
        if line.startswith(" matrix: "):
            title = line[len(" matrix: "):]
            matrices[title] = {}
        elif line.startswith("      ") and line.strip():
            columns = [int(c) for c in line.split()]
        elif title is not None and line.strip():
            fields = line.split()
            row = int(fields[0])
            for column, text in zip(columns, fields[1:]):
                matrices[title][(column - 1, row - 1)] = text
    return matrices


def long_table(datafile, *options):
    """Names and values of the long table: names[i], distance[(i, j)], stderror[(i, j)]."""
    lines = export("long", datafile, *options).rstrip("\n").split("\n")
    names, distance, stderror = {}, {}, {}
    for line in lines[1:]:
        fields = line.split("\t")
        i, j = int(fields[0]) - 1, int(fields[1]) - 1
        names[i], names[j] = fields[2], fields[3]
        distance[(i, j)] = float(fields[4])
        if len(fields) > 5:
            stderror[(i, j)] = float(fields[5])
    return [names[k] for k in range(len(names))], distance, stderror


def cell(values, i, j):
    return 0.0 if i == j else values[(min(i, j), max(i, j))]


def expect_values(what, names, read, values, dst):
    """read(i, j) is the double a reader got; equal to the long table's, and to
    kelvo.dst's four decimals."""
    n = len(names)
    for i in range(n):
        for j in range(n):
            got, want = read(i, j), cell(values, i, j)
            if got != want:
                fail("%s: cell (%d, %d) reads %r, the long table %r" % (what, i + 1, j + 1, got, want))
            if i < j and dst is not None and "%.4f" % got != dst[(i, j)]:
                fail("%s: cell (%d, %d) %r is %s to four decimals, kelvo.dst %s"
                     % (what, i + 1, j + 1, got, "%.4f" % got, dst[(i, j)]))


# The data files with the matrices to check: (file, title in kelvo.dst, options).
def cases():
    out = []
    for datafile in (NAMES_EDGE, SITES):
        out.append((datafile, "Restriction site data", ()))
        out.append((datafile, "Standard error", ("--se",)))
    out.append((FRAGMENTS, "Restriction fragment data", ()))
    return out


def values_of(table, title):
    _, distance, stderror = table
    return stderror if title == "Standard error" else distance


def check_skbio():
    try:
        from skbio import DistanceMatrix
    except ImportError:
        print("SKIP: scikit-bio is not installed (Debian package python3-skbio)")
        sys.exit(SKIP)
    work = tempfile.mkdtemp()
    try:
        for datafile, title, options in cases():
            table = long_table(datafile)
            names = table[0]
            dst = kelvo_dst(datafile)[title]
            # A double quote is refused with --csv (see the unit tests).
            csv = () if any('"' in name for name in names) else ((",", ("--csv",)),)
            for delimiter, extra in (("\t", ()),) + csv:
                what = "lsmat %s %s" % (" ".join(options + extra), os.path.basename(datafile))
                path = os.path.join(work, "matrix.txt")
                with open(path, "w", encoding="latin-1") as f:
                    f.write(export("lsmat", datafile, *options, *extra))
                matrix = DistanceMatrix.read(path, format="lsmat", delimiter=delimiter)
                if list(matrix.ids) != names:
                    fail("%s: scikit-bio reads the names %r, the long table has %r" % (what, matrix.ids, names))
                expect_values(what, names, lambda i, j: float(matrix.data[i][j]), values_of(table, title), dst)
    finally:
        shutil.rmtree(work)


def neighbor_program():
    for candidate in ("/usr/lib/phylip/bin/neighbor", shutil.which("neighbor") or ""):
        if candidate and os.access(candidate, os.X_OK):
            return [candidate]
    if shutil.which("phylip"):
        return [shutil.which("phylip"), "neighbor"]
    return None


def check_neighbor():
    program = neighbor_program()
    if program is None:
        print("SKIP: PHYLIP's neighbor is not installed (Debian package phylip)")
        sys.exit(SKIP)
    runs = [(datafile, options) for datafile, _, options in cases() if datafile != SITES]
    # Names longer than ten characters take the sample numbers; a saturated
    # pair takes a large distance in its place.
    runs += [(SITES, ("--numbers",)), (SITES, ("--numbers", "--se")), (FRAGMENTS, ("--numbers",)),
             (SATURATED, ("--saturated", "10"))]
    for datafile, options in runs:
        what = "phylip %s %s" % (" ".join(options), os.path.basename(datafile))
        text = export("phylip", datafile, *options)
        names = [line[:10].rstrip(" ") for line in text.split("\n")[1:] if line]
        work = tempfile.mkdtemp()
        try:
            with open(os.path.join(work, "infile"), "w", encoding="latin-1") as f:
                f.write(text)
            # The menu is answered with Y: the defaults, a neighbor-joining tree.
            status, out, err = run(program, cwd=work, stdin="Y\n")
            tree_path = os.path.join(work, "outtree")
            if status != 0 or not os.path.exists(tree_path):
                fail("%s: neighbor ended with status %d and no tree\n%s%s" % (what, status, out[-2000:], err))
            with open(tree_path, encoding="latin-1") as f:
                tree = f.read()
        finally:
            shutil.rmtree(work)
        # PHYLIP writes a blank of a name as an underscore.
        leaves = re.findall(r"[(,]([^(),:;]+):", tree.replace("\n", ""))
        want = [name.replace(" ", "_") for name in names]
        if sorted(leaves) != sorted(want):
            fail("%s: the tree's leaves are %r, the names %r\n%s" % (what, sorted(leaves), sorted(want), tree))


def nexus_tokens(text):
    """Words of a NEXUS file: quoted words with '' for a quote, punctuation
    alone, [comments] dropped."""
    tokens, k = [], 0
    while k < len(text):
        c = text[k]
        if c.isspace():
            k += 1
        elif c == "[":
            k = text.index("]", k) + 1
        elif c == "'":
            word, k = "", k + 1
            while True:
                if text[k] == "'" and k + 1 < len(text) and text[k + 1] == "'":
                    word, k = word + "'", k + 2
                elif text[k] == "'":
                    k += 1
                    break
                else:
                    word, k = word + text[k], k + 1
            tokens.append(("word", word))
        elif c in "();,=":
            tokens.append(("punct", c))
            k += 1
        else:
            start = k
            while k < len(text) and not text[k].isspace() and text[k] not in "();,=[":
                k += 1
            # An unquoted underscore stands for a blank.
            tokens.append(("word", text[start:k].replace("_", " ")))
    return tokens


def parse_nexus(text):
    """(names, {(i, j): value or None for missing}) of the first DISTANCES block."""
    tokens = nexus_tokens(text)
    if tokens[0] != ("word", "#NEXUS"):
        fail("nexus: no #NEXUS at the start")
    words = [w.upper() if kind == "word" else w for kind, w in tokens]
    k = words.index("TAXLABELS") + 1
    names = []
    while tokens[k] != ("punct", ";"):
        names.append(tokens[k][1])
        k += 1
    k = words.index("DISTANCES", k)
    k = words.index("FORMAT", k) + 1
    settings = {}
    while tokens[k] != ("punct", ";"):
        if k + 2 < len(tokens) and tokens[k + 1] == ("punct", "="):
            settings[words[k]] = tokens[k + 2][1]
            k += 3
        else:
            settings[words[k]] = True
            k += 1
    if settings.get("LABELS", "LEFT").upper() != "LEFT" or "DIAGONAL" not in settings:
        fail("nexus: FORMAT %r, not labels at the left with the diagonal" % settings)
    triangle = settings.get("TRIANGLE", "LOWER").upper()
    missing = settings.get("MISSING", "?")
    k = words.index("MATRIX", k) + 1
    values = {}
    n = len(names)
    for i in range(n):
        label = tokens[k][1]
        if label != names[i]:
            fail("nexus: row %d is labelled %r, the taxon is %r" % (i + 1, label, names[i]))
        k += 1
        for j in (range(n) if triangle == "BOTH" else range(i + 1)):
            text_value = tokens[k][1]
            values[(i, j)] = None if text_value == missing else float(text_value)
            k += 1
    if tokens[k] != ("punct", ";"):
        fail("nexus: the matrix does not end after %d rows" % n)
    if triangle == "BOTH":
        for (i, j), v in values.items():
            if v != values[(j, i)]:
                fail("nexus: cells (%d, %d) and (%d, %d) differ" % (i + 1, j + 1, j + 1, i + 1))
    return names, triangle, values


def parse_mega(text):
    lines = text.split("\n")
    if lines[0].lower() != "#mega" or not lines[1].startswith("!Title ") or not lines[1].endswith(";"):
        fail("mega: header %r" % lines[:2])
    match = re.fullmatch(r"!Format DataType=Distance DataFormat=LowerLeft NTaxa=(\d+);", lines[2])
    if match is None:
        fail("mega: format line %r" % lines[2])
    n = int(match.group(1))
    names = [line[1:] for line in lines if line.startswith("#") and line != lines[0]]
    if len(names) != n:
        fail("mega: %d names for NTaxa=%d" % (len(names), n))
    numbers = [float(w) for line in lines[3:] if line and not line.startswith("#") for w in line.split()]
    if len(numbers) != n * (n - 1) // 2:
        fail("mega: %d values for %d taxa" % (len(numbers), n))
    values, k = {}, 0
    for i in range(1, n):
        for j in range(i):
            values[(i, j)] = numbers[k]
            k += 1
    return names, values


def check_nexus_mega():
    for datafile, title, options in cases():
        table = long_table(datafile)
        names = table[0]
        values = values_of(table, title)
        dst = kelvo_dst(datafile)[title]
        for extra in ((), ("--triangle", "lower")):
            what = "nexus %s %s" % (" ".join(options + extra), os.path.basename(datafile))
            read_names, triangle, read = parse_nexus(export("nexus", datafile, *options, *extra))
            if read_names != names:
                fail("%s: names %r, the long table %r" % (what, read_names, names))
            if triangle != ("LOWER" if extra else "BOTH"):
                fail("%s: TRIANGLE=%s" % (what, triangle))
            expect_values(what, names, lambda i, j: read[(max(i, j), min(i, j))], values, dst)
        what = "mega %s %s" % (" ".join(options), os.path.basename(datafile))
        read_names, read = parse_mega(export("mega", datafile, *options))
        # MEGA shows an underscore as a blank: the names are written with their blanks as _.
        if read_names != [name.replace(" ", "_") for name in names]:
            fail("%s: names %r, the long table %r" % (what, read_names, names))
        expect_values(what, names, lambda i, j: 0.0 if i == j else read[(max(i, j), min(i, j))], values, dst)
    # Saturated pairs: the missing symbol where they stand, numbers elsewhere.
    names, distance, _ = long_table(SATURATED)
    _, _, read = parse_nexus(export("nexus", SATURATED, "--saturated", "missing"))
    for (i, j), v in distance.items():
        got = read[(j, i)]
        if (v == float("inf")) != (got is None) or (got is not None and got != v):
            fail("nexus --saturated missing: cell (%d, %d) reads %r, the long table %r" % (j + 1, i + 1, got, v))


{"skbio": check_skbio, "neighbor": check_neighbor, "nexus-mega": check_nexus_mega}[CHECK]()
print("ok: " + CHECK)
