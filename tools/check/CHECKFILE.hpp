// kelvo-check's reading of an input file: kelvo's own pre-scan and loader,
// with a listener that notes every place where kelvo reads the file otherwise
// than a person would, and the counts that will end or weaken a run.
#pragma once

#include <string>
#include <vector>

namespace check {

struct Finding {
  bool problem = false;     // false: a note, nothing that changes or ends a run
  long where = -1;          // byte of the file the finding is about, -1 none
  long also = -1;           // a second byte, whose line stands for "{line}" in text
  int enzyme = -1;          // enzyme index from 0 in file order, -1 none
  long position = -1;       // position in that enzyme's count table, -1 none
  int sample1 = -1;         // samples concerned, indices from 0; -1 none
  int sample2 = -1;
  std::string text;         // what kelvo does there
};

struct Checkresult {
  std::vector<Finding> findings;  // in file order, then the findings about the counts
  std::vector<std::string> titles;  // the enzymes' titles as read, in file order
  std::vector<std::string> names;   // the samples' names, empty when not read
  unsigned number_samples = 0;      // from the pre-scan
  std::string failure;              // not empty: the file could not be read at all
};

// Reads path as kelvo does and collects the findings.
Checkresult check_input_file(const char* path);

// One line per finding, "PATH:LINE:COLUMN: problem: ..." (no ":LINE:COLUMN"
// without a place); the column counts characters from 1, a tab as one.
std::string format_findings(const char* path, const Checkresult& result);

// 1 when a finding is a problem, else 0.
int check_status(const Checkresult& result);

}  // namespace check
