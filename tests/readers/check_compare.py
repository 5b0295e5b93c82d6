"""kelvo-tree compare against phangorn's RF.dist and KF.dist (R, via Rscript).

    check_compare.py BIN_DIR

A table of tree pairs, rooted and unrooted: kelvo's own UPGMA and NJ tree
files of the example data, those files against Newick trees on the same
samples, random binary trees of 4 to 100 leaves (past one 64-bit word),
trees with multifurcations, a node of one child, an unrooted root of two
children, and trees without lengths. For every pair, the Robinson-Foulds
distance, its normalised form and the branch-score distance must equal
phangorn's; a pair without lengths must say that it has none. Exit status 0
when all agree, 1 on the first that does not, 77 (skipped, with the reason)
when R or phangorn is not installed.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

BIN = os.path.abspath(sys.argv[1])
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SKIP = 77

R_SCRIPT = r"""
suppressMessages(library(phangorn))
pairs <- read.table(commandArgs(TRUE)[1], sep = "\t", quote = "", comment.char = "",
                    stringsAsFactors = FALSE)
for (k in seq_len(nrow(pairs))) {
  rooted <- pairs[k, 2] == "rooted"
  a <- read.tree(text = pairs[k, 3])
  b <- read.tree(text = pairs[k, 4])
  rf <- RF.dist(a, b, rooted = rooted)
  nrf <- RF.dist(a, b, normalize = TRUE, rooted = rooted)
  kf <- if (is.null(a$edge.length) || is.null(b$edge.length)) NA else KF.dist(a, b, rooted = rooted)
  cat(pairs[k, 1], sprintf("%.17g", rf), sprintf("%.17g", nrf), sprintf("%.17g", kf), "\n")
}
"""


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def run(args, cwd=None, stdin=""):
    done = subprocess.run(args, cwd=cwd, input=stdin.encode(), capture_output=True)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def random_tree(rng, names, rooted, lengths, multifurcations=False):
    """A random Newick tree: the leaves split at random into 2 (or 3) parts, down to one."""
    def length():
        return ":%r" % round(rng.uniform(0.001, 0.2), 6) if lengths else ""

    def below(group):
        if len(group) == 1:
            return group[0] + length()
        parts = 3 if multifurcations and len(group) >= 3 and rng.random() < 0.4 else 2
        cuts = sorted(rng.sample(range(1, len(group)), parts - 1))
        pieces = [group[a:b] for a, b in zip([0] + cuts, cuts + [len(group)])]
        return "(" + ",".join(below(p) for p in pieces) + ")" + length()

    group = names[:]
    rng.shuffle(group)
    if rooted:
        cut = rng.randrange(1, len(group))
        return "(" + below(group[:cut]) + "," + below(group[cut:]) + ");"
    a, b = sorted(rng.sample(range(1, len(group)), 2))
    return "(" + ",".join(below(p) for p in (group[:a], group[a:b], group[b:])) + ");"


def kelvo_trees(work):
    """kelvo's UPGMA and NJ tree files of the example data, with their Newick."""
    status, _, err = run([os.path.join(BIN, "kelvo"), "-f" + os.path.join(SOURCE, "examples", "sites.dat"),
                          "-o", "-tu", "-tn"], cwd=work, stdin="y\n")
    if status != 0:
        fail("kelvo on examples/sites.dat: status %d\n%s" % (status, err))
    newick = {}
    for name in ("upgma.tre", "nj.tre"):
        status, out, err = run([os.path.join(BIN, "kelvo-tree"), "newick", os.path.join(work, name)])
        if status != 0:
            fail("kelvo-tree newick %s: %s" % (name, err))
        # ape keeps the quotes of a label; these names need none.
        newick[name] = out.strip().replace("'", "")
    names = re.findall(r"[(,]([A-Za-z_]+):", newick["nj.tre"])
    return newick, names


def compare(a, b, rooted):
    args = [os.path.join(BIN, "kelvo-tree"), "compare", "--rooted" if rooted else "--unrooted", a, b]
    status, out, err = run(args)
    if status != 0:
        fail("%s: status %d\n%s" % (" ".join(args), status, err))
    values = dict(line.split(": ", 1) for line in out.splitlines())
    return values


def main():
    if shutil.which("Rscript") is None:
        print("Rscript is not installed")
        return SKIP
    if run(["Rscript", "-e", "library(phangorn)"])[0] != 0:
        print("R's phangorn is not installed (r-cran-phangorn)")
        return SKIP
    work = tempfile.mkdtemp()
    try:
        newick, names = kelvo_trees(work)
        rng = random.Random(27)
        # (label, rooted, file or Newick A, file or Newick B, lengths exact to the bit)
        cases = []
        for rooted in (False, True):
            mode = "rooted" if rooted else "unrooted"
            cases.append(("upgma.tre-nj.tre-" + mode, rooted, "upgma.tre", "nj.tre", False))
            cases.append(("nj.tre-random-" + mode, rooted, "nj.tre", random_tree(rng, names, True, True), False))
            for k, size in enumerate((4, 5, 8, 13, 30, 64, 65, 100)):
                leaves = ["S%d" % i for i in range(1, size + 1)]
                cases.append(("random%d-%s-%d" % (size, mode, k), rooted, random_tree(rng, leaves, rooted, True),
                              random_tree(rng, leaves, rooted, True), True))
            leaves = ["T%d" % i for i in range(1, 21)]
            cases.append(("multifurcating-" + mode, rooted, random_tree(rng, leaves, rooted, True, True),
                          random_tree(rng, leaves, rooted, True, True), True))
            cases.append(("no-lengths-" + mode, rooted, random_tree(rng, leaves, rooted, False),
                          random_tree(rng, leaves, rooted, False), True))
        cases.append(("same-tree-unrooted", False, newick["nj.tre"], newick["nj.tre"], False))
        cases.append(("node-of-one-child-unrooted", False, "((A:0.1,B:0.2):0.3,((C:0.05):0.1,D:0.4):0.2,E:0.5);",
                      "((A:0.1,C:0.2):0.3,(B:0.15,D:0.4):0.2,E:0.5);", True))
        cases.append(("root-of-two-against-three-unrooted", False,
                      "(((A:0.1,B:0.2):0.3,C:0.25):0.15,(D:0.4,E:0.5):0.05);",
                      "((A:0.1,B:0.2):0.3,C:0.25,(D:0.4,E:0.5):0.2);", True))
        cases.append(("star-against-binary-unrooted", False, "(A:1,B:2,C:3,D:4,E:5,F:6);",
                      "((A:1,B:2):0.5,(C:3,D:4):0.25,(E:5,F:6):0.125);", True))

        def as_file(label, side, tree):
            if tree.endswith(".tre"):
                return os.path.join(work, tree), newick[tree]
            path = os.path.join(work, "%s.%s.nwk" % (label, side))
            with open(path, "w") as f:
                f.write(tree + "\n")
            return path, tree

        table = []
        ours = {}
        for label, rooted, a, b, exact in cases:
            path_a, text_a = as_file(label, "A", a)
            path_b, text_b = as_file(label, "B", b)
            table.append("%s\t%s\t%s\t%s" % (label, "rooted" if rooted else "unrooted", text_a, text_b))
            ours[label] = (compare(path_a, path_b, rooted), exact)
        with open(os.path.join(work, "pairs.tsv"), "w") as f:
            f.write("\n".join(table) + "\n")
        with open(os.path.join(work, "compare.R"), "w") as f:
            f.write(R_SCRIPT)
        status, out, err = run(["Rscript", os.path.join(work, "compare.R"), os.path.join(work, "pairs.tsv")])
        if status != 0:
            fail("Rscript: status %d\n%s" % (status, err))
        checked = 0
        for line in out.splitlines():
            label, rf, nrf, kf = line.split()
            values, exact = ours[label]
            if int(values["Robinson-Foulds distance"]) != int(float(rf)):
                fail("%s: Robinson-Foulds %s, phangorn %s" % (label, values["Robinson-Foulds distance"], rf))
            normalised = values["normalised Robinson-Foulds distance"].split(" ")[0]
            if float(normalised) != float(nrf):
                fail("%s: normalised %s, phangorn %s" % (label, normalised, nrf))
            score = values["branch-score distance"]
            if kf == "NA":
                if not score.startswith("not computed"):
                    fail("%s: trees without lengths, yet a branch score %s" % (label, score))
            else:
                # kelvo-tree newick gives a tree file's root edges with the file's
                # six decimals, compare splits them in full: 1e-6 for those pairs.
                tolerance = 1e-12 * max(1.0, float(kf)) if exact else 1e-6
                if score.startswith("not computed") or abs(float(score) - float(kf)) > tolerance:
                    fail("%s: branch score %s, phangorn %s" % (label, score, kf))
            checked += 1
        if checked != len(cases):
            fail("phangorn answered %d of %d pairs\n%s" % (checked, len(cases), err))
        print("%d pairs: the same as phangorn's RF.dist and KF.dist" % checked)
        return 0
    finally:
        shutil.rmtree(work)


sys.exit(main())
