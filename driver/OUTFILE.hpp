// Checked output files. A tree file is written beside its final name and put
// in place only once it is complete, so that a failing run neither leaves a
// truncated tree file nor destroys the one of an earlier run.
#pragma once

#include <cstdio>
#include <string>

struct Treefile {
  std::string final_name;   // what is replaced: the name, or the file a link leads to
  std::string temp_name;    // the file being written; empty when written in place
  std::FILE* stream = nullptr;
};

// Opens the stream that the tree is written to: 0, or 1 when none can be opened.
int open_tree_file(const char* name, Treefile* treefile);

// Closes the stream and, when every write succeeded, puts the file in place:
// 0, or 1 after a failed write, close or rename (the temporary is removed).
int commit_tree_file(Treefile* treefile);

// Closes a stream: 0 when every write and the close succeeded, 1 otherwise.
int close_output(std::FILE* stream);
