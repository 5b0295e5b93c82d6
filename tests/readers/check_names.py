"""The names rule judged by the readers of other programs (R's ape and
phangorn via Rscript, Bio.Phylo, scikit-bio).

    check_names.py BIN_DIR SOURCE_DIR

The example data with some samples renamed to hold blanks, a non-ASCII
letter, "_", "-" and ".": kelvo's NJ and UPGMA trees through kelvo-tree
newick, and the distances through kelvo-export lsmat. ape's read.tree, and
Bio.Phylo and scikit-bio (convert_underscores=False), must read the same tip
labels from the trees, the names with blanks as "_"; ape reads the matrix
with read.table and as.dist and finds the same labels; every tree's lengths
sum to a finite number; phangorn's RF.dist between kelvo's NJ tree and ape's
nj on the exported matrix runs and gives a number. Exit status 0 when all
agree, 1 on the first that does not, 77 (skipped, with the reason) when a
reader is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile

BIN = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
SKIP = 77

RENAMED = {
    "Madeira": "Ilha da Madeira",
    "Sao_Vicente": "S\u00e3o Vicente",
    "Tenerife": "Tenerife-2.a",
}

R_SCRIPT = r"""
suppressMessages(library(phangorn))
args <- commandArgs(TRUE)
for (f in args[1:2]) {
  t <- read.tree(f)
  cat("tree", f, "\t", paste(sort(t$tip.label), collapse = "|"), "\t", is.finite(sum(t$edge.length)), "\n", sep = "")
}
m <- as.matrix(read.table(args[3], sep = "\t", header = TRUE, row.names = 1, check.names = FALSE, quote = "",
                          comment.char = "", encoding = "UTF-8"))
d <- as.dist(m)
cat("matrix\t", paste(sort(labels(d)), collapse = "|"), "\n", sep = "")
kelvo <- read.tree(args[1])
cat("rf\t", RF.dist(kelvo, nj(d), rooted = FALSE), "\n", sep = "")
"""


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def run(args, cwd, stdin=None):
    result = subprocess.run(args, cwd=cwd, input=stdin, capture_output=True)
    if result.returncode != 0:
        fail(" ".join(args) + ": status " + str(result.returncode) + "\n" + result.stderr.decode())
    return result.stdout


def main():
    if shutil.which("Rscript") is None:
        print("Rscript is not installed")
        return SKIP
    probe = subprocess.run(["Rscript", "-e", "suppressMessages(library(phangorn))"], capture_output=True)
    if probe.returncode != 0:
        print("R's phangorn is not installed")
        return SKIP
    try:
        from Bio import Phylo
        import skbio
    except ImportError as missing:
        print("a reader is not installed: " + str(missing))
        return SKIP
    work = tempfile.mkdtemp(prefix="kelvo-names-")
    try:
        with open(os.path.join(SOURCE, "examples", "sites.dat"), encoding="utf-8") as f:
            text = f.read()
        head, body = text.split("#S = (", 1)
        names_list, rest = body.split(")", 1)
        for old, new in RENAMED.items():
            names_list = names_list.replace(old, new)
        with open(os.path.join(work, "renamed.dat"), "w", encoding="utf-8") as f:
            f.write(head + "#S = (" + names_list + ")" + rest)
        names = [n.strip() for n in names_list.replace("\n", "").split(",")]
        expected = sorted(n.replace(" ", "_") for n in names)
        for method in ("n", "u"):
            run([os.path.join(BIN, "kelvo"), "-frenamed.dat", "-o", "-t" + method], work, b"y\n")
        for tree in ("nj", "upgma"):
            out = run([os.path.join(BIN, "kelvo-tree"), "newick", tree + ".tre"], work)
            with open(os.path.join(work, tree + ".nwk"), "wb") as f:
                f.write(out)
            if b"'" in out:
                fail(tree + ".nwk has quotes: " + out.decode())
        matrix = run([os.path.join(BIN, "kelvo-export"), "lsmat", "renamed.dat"], work)
        with open(os.path.join(work, "matrix.tsv"), "wb") as f:
            f.write(matrix)
        with open(os.path.join(work, "check.R"), "w") as f:
            f.write(R_SCRIPT)
        r = subprocess.run(["Rscript", "check.R", "nj.nwk", "upgma.nwk", "matrix.tsv"], cwd=work,
                           capture_output=True)
        if r.returncode != 0:
            fail("R: " + r.stderr.decode())
        lines = r.stdout.decode("utf-8").splitlines()
        joined = "|".join(expected)
        for line in lines:
            fields = line.split("\t")
            if fields[0].startswith("tree"):
                if fields[1] != joined:
                    fail("ape reads " + fields[0] + " as " + fields[1] + ", not " + joined)
                if fields[2] != "TRUE":
                    fail("ape finds the lengths of " + fields[0] + " not finite")
            elif fields[0] == "matrix" and fields[1] != joined:
                fail("ape reads the matrix's names as " + fields[1] + ", not " + joined)
            elif fields[0] == "rf" and not fields[1].replace(".", "").isdigit():
                fail("phangorn's RF.dist gives " + fields[1])
        if len(lines) != 4:
            fail("R printed " + "\n".join(lines))
        for tree in ("nj", "upgma"):
            path = os.path.join(work, tree + ".nwk")
            bio = sorted(t.name for t in Phylo.read(path, "newick").get_terminals())
            if bio != expected:
                fail("Bio.Phylo reads " + tree + ".nwk as " + "|".join(bio))
            sk = sorted(t.name for t in skbio.TreeNode.read(path, convert_underscores=False).tips())
            if sk != expected:
                fail("scikit-bio reads " + tree + ".nwk as " + "|".join(sk))
        print("ape, phangorn, Bio.Phylo and scikit-bio read the same " + str(len(expected)) + " names")
        return 0
    finally:
        shutil.rmtree(work)


sys.exit(main())
