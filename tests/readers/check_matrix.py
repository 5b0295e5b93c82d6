"""The scored site matrices of kelvo-digest and kelvo-sites (--matrix) against
their kelvo files, and read by the model-based programs they are for.

    check_matrix.py BIN_DIR CHECK

CHECK is one of
  counts   within each enzyme's columns, each sample's number of 1s and each
           pair's number of shared 1s equal the counts of the kelvo file made
           from the same input: a digest with unknown bases and isoschizomers
           named, a scored table with a row absent from every sample, and a
           NEXUS file with a dropped site; --variable-only leaves out exactly
           the columns alike in every sample
  mrbayes  MrBayes reads the NEXUS output, runs a short chain without an error,
           and its log states the coding the file sets (noabsencesites, all,
           variable)
  iqtree   IQ-TREE 2 reads the PHYLIP output with -st BIN and the partition
           file and writes a tree, with +ASC on --variable-only output

Exit status 0 when every check holds, 1 on the first that does not, 77
(skipped, with the reason) when the program is not installed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

BIN, CHECK = os.path.abspath(sys.argv[1]), sys.argv[2]
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(SOURCE, "tests", "unit", "tools", "fixtures")
SKIP = 77

ENZYMES = "AluI,HaeIII,MspI,HpaII,RsaI,TaqI,MboI,HhaI,MseI,NlaIII,BfaI,HinfI,DdeI,AvaII,MboII"

# A table whose last HaeIII row is absent from every sample, and a sample name
# with a blank.
TABLE = """enzyme,r,Alpha,Beta One,Gamma,Delta
EcoRI,6,1,1,0,0
EcoRI,6,0,1,1,1
HaeIII,4,1,1,1,1
EcoRI,6,1,0,1,0
HaeIII,4,0,1,0,1
HaeIII,4,1,0,0,1
HaeIII,4,0,0,0,0
"""


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def run(args, cwd=None):
    done = subprocess.run(args, cwd=cwd, capture_output=True)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def must(args, cwd=None):
    status, out, err = run(args, cwd)
    if status != 0:
        fail("%s: status %d\n%s%s" % (" ".join(args), status, out, err))
    return out, err


class Inputs:
    """The three inputs, each as the options that make its kelvo file and its matrix."""

    def __init__(self, work):
        # A digest with unknown bases: N and an ambiguity code in two samples
        # of the example alignment; HpaII is MspI's isoschizomer.
        with open(os.path.join(SOURCE, "examples", "aligned.fasta")) as f:
            lines = f.read().split("\n")
        sequence = [k for k, line in enumerate(lines) if line and not line.startswith(">")]
        for k, at in ((sequence[1], 10), (sequence[len(sequence) // 2], 20)):
            lines[k] = lines[k][:at] + "NNR" + lines[k][at + 3:]
        self.fasta = os.path.join(work, "unknowns.fasta")
        with open(self.fasta, "w") as f:
            f.write("\n".join(lines))
        self.table = os.path.join(work, "table.csv")
        with open(self.table, "w") as f:
            f.write(TABLE)
        self.nexus = os.path.join(FIXTURES, "sequential.nex")
        self.runs = [
            ("digest", [os.path.join(BIN, "kelvo-digest"), "--enzymes", ENZYMES, "--circular"], self.fasta),
            ("table", [os.path.join(BIN, "kelvo-sites")], self.table),
            # A gap in one sample: the site is dropped from the counts and the matrix alike.
            ("nexus", [os.path.join(BIN, "kelvo-sites"), "--nexus", "--one-enzyme", "--drop-missing"], self.nexus),
        ]


def kelvo_counts(text):
    """The kelvo file's entries: [(title, per-sample counts, shared counts in pair order)]."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    samples = re.search(r"#S = \(([^)]*)\)", text).group(1).split(",")
    n = len(samples)
    entries = []
    for block in text.split("@R ")[1:]:
        title, rest = block.split("\n", 1)
        rest = rest.split("\n", 1)[1]  # the #R line
        numbers = [int(x) for x in re.findall(r"\d+", rest)][: n * (n + 1) // 2]
        entries.append((title, numbers[:n], numbers[n:]))
    return samples, entries


def read_nexus_matrix(text):
    """The rows and the CHARSETs of a NEXUS matrix: names, rows, [(name, first, last)], coding."""
    rows = re.search(r"MATRIX\n(.*?)\n  ;", text, re.S).group(1).split("\n")
    names = [r.strip().rsplit(" ", 1)[0] for r in rows]
    data = [r.strip().rsplit(" ", 1)[1] for r in rows]
    sets = [(m.group(1), int(m.group(2)), int(m.group(3) or m.group(2)))
            for m in re.finditer(r"CHARSET (\S+) = (\d+)(?:-(\d+))?;", text)]
    coding = re.search(r"lset coding=(\w+);", text).group(1)
    return names, data, sets, coding


def check_counts(work, inputs):
    for label, program, path in inputs.runs:
        kelvo_file, _ = must(program + [path])
        samples, entries = kelvo_counts(kelvo_file)
        nexus, _ = must(program + ["--matrix", "nexus", path])
        names, data, sets, coding = read_nexus_matrix(nexus)
        n = len(samples)
        if len(names) != n:
            fail("%s: %d rows for %d samples" % (label, len(names), n))
        # A digest's titles are the enzyme and its site; a table's the enzyme.
        titles = [t.split(" ")[0] if label == "digest" else t.replace(" ", "_") for t, _, _ in entries]
        if [s for s, _, _ in sets] != titles:
            fail("%s: CHARSETs %s, kelvo file's enzymes %s" % (label, sets, [t for t, _, _ in entries]))
        for (name, first, last), (title, per_sample, shared) in zip(sets, entries):
            columns = [row[first - 1:last] for row in data]
            ones = [c.count("1") for c in columns]
            if ones != per_sample:
                fail("%s %s: 1s per sample %s, kelvo file %s" % (label, name, ones, per_sample))
            pairs = [sum(1 for a, b in zip(columns[i], columns[j]) if a == b == "1")
                     for i in range(n) for j in range(i + 1, n)]
            if pairs != shared:
                fail("%s %s: shared 1s %s, kelvo file %s" % (label, name, pairs, shared))
        absent = any("1" not in "".join(row[c] for row in data) for c in range(len(data[0])))
        expected = "all" if absent else "noabsencesites"
        if coding != expected:
            fail("%s: coding %s, not %s" % (label, coding, expected))
        # --variable-only: the same matrix without the columns alike in every sample.
        variable, err = must(program + ["--matrix", "nexus", "--variable-only", path])
        _, kept, _, coding = read_nexus_matrix(variable)
        columns = ["".join(row[c] for row in data) for c in range(len(data[0]))]
        varied = [c for c in columns if "0" in c and "1" in c]
        if ["".join(row[c] for row in kept) for c in range(len(kept[0]))] != varied or coding != "variable":
            fail("%s: --variable-only kept other columns than those that vary (coding %s)" % (label, coding))
        present = sum(1 for c in columns if "0" not in c)
        if "%d column%s present in every sample left out" % (present, "" if present == 1 else "s") not in err:
            fail("%s: --variable-only does not say that %d columns were left out:\n%s" % (label, present, err))
        # PHYLIP: the same rows as the NEXUS matrix.
        phylip, _ = must(program + ["--matrix", "phylip", "--relaxed", path])
        if [line.split(" ")[-1] for line in phylip.split("\n")[1:-1]] != data:
            fail("%s: the PHYLIP rows differ from the NEXUS rows" % label)
    if "Unknown bases" not in must(inputs.runs[0][1] + ["--matrix", "nexus", inputs.fasta])[0]:
        fail("digest: the NEXUS comment does not say what unknown bases left out")


def check_mrbayes(work, inputs):
    if shutil.which("mb") is None:
        print("MrBayes (mb) is not installed")
        return SKIP
    cases = [("digest", inputs.runs[0], [], "Noabsencesites"),
             ("table", inputs.runs[1], [], "All"),
             ("variable", inputs.runs[0], ["--variable-only"], "Variable")]
    for label, (_, program, path), extra, coding in cases:
        nexus = os.path.join(work, label + ".nex")
        must(program + ["--matrix", "nexus"] + extra + ["-o", nexus, path])
        batch = os.path.join(work, label + ".mb")
        with open(batch, "w") as f:
            f.write("set autoclose=yes nowarn=yes seed=7 swapseed=7;\nexecute %s;\n"
                    "mcmc ngen=500 samplefreq=100 printfreq=500 diagnfreq=500 nruns=1 nchains=1;\nquit;\n"
                    % os.path.basename(nexus))
        status, out, err = run(["mb", os.path.basename(batch)], cwd=work)
        log = out + err
        if status != 0 or "Error" in log or "Analysis completed" not in log:
            fail("%s: MrBayes status %d\n%s" % (label, status, log[-3000:]))
        if not re.search(r"Coding\s+=\s+%s" % coding, log):
            fail("%s: MrBayes' log does not state coding %s\n%s" % (label, coding, log[-3000:]))


def check_iqtree(work, inputs):
    if shutil.which("iqtree2") is None:
        print("IQ-TREE 2 (iqtree2) is not installed")
        return SKIP
    cases = [("plain", [], "GTR2+FO"), ("variable", ["--variable-only"], "GTR2+FO+ASC")]
    for label, extra, model in cases:
        _, program, path = inputs.runs[0]
        phylip = os.path.join(work, label + ".phy")
        partitions = os.path.join(work, label + ".parts.nex")
        must(program + ["--matrix", "phylip", "--partitions", partitions] + extra + ["-o", phylip, path])
        for with_parts in ([], ["-p", partitions]):
            prefix = os.path.join(work, label + ("-parts" if with_parts else ""))
            status, out, err = run(["iqtree2", "-s", phylip, "-st", "BIN", "-m", model, "-nt", "1", "-seed", "7",
                                    "-quiet", "-redo", "-pre", prefix] + with_parts)
            if status != 0 or not os.path.exists(prefix + ".treefile"):
                log = open(prefix + ".log").read() if os.path.exists(prefix + ".log") else out + err
                fail("IQ-TREE on %s %s: status %d\n%s" % (label, " ".join(with_parts), status, log[-3000:]))
            # The tree is on the samples of the matrix.
            tree = open(prefix + ".treefile").read()
            if len(re.findall(r"[(,]([^(),:]+):", tree)) != 8:
                fail("IQ-TREE on %s: a tree of other samples: %s" % (label, tree))
    # The tree that IQ-TREE writes compares with kelvo's on the same samples.
    must([os.path.join(BIN, "kelvo-tree"), "compare", os.path.join(work, "plain.treefile"),
          os.path.join(work, "variable.treefile")])


def main():
    work = tempfile.mkdtemp()
    try:
        inputs = Inputs(work)
        status = {"counts": check_counts, "mrbayes": check_mrbayes, "iqtree": check_iqtree}[CHECK](work, inputs)
        if status == SKIP:
            return SKIP
        print("%s: the matrices hold" % CHECK)
        return 0
    finally:
        shutil.rmtree(work)


sys.exit(main())
