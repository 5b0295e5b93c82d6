// Checked output files. A file written afresh (a tree file, kelvo.dst with
// "-o") is written beside its final name and put in place only once it is
// complete; a file appended to (kelvo.dst) is cut back to its old end when a
// write fails. So a failing run neither leaves a truncated file nor damages
// what an earlier run wrote.
#pragma once

#include <cstdio>
#include <string>

struct Outfile {
  std::string final_name;   // what is replaced: the name, or the file a link leads to
  std::string temp_name;    // the file being written; empty when written in place
  std::FILE* stream = nullptr;
  long old_size = -1;       // appended to: the size to restore on failure
};

// Opens the stream of a file written afresh: 0, or 1 when none can be opened.
int open_replaced_file(const char* name, Outfile* outfile);

// Opens the stream of a file appended to: 0, or 1 when it cannot be opened.
int open_appended_file(const char* name, Outfile* outfile);

// Closes the stream and, when every write succeeded, puts a replaced file in
// place: 0, or 1 after a failed write, close or rename, when the temporary is
// removed or the appended file cut back to its old size.
int commit_outfile(Outfile* outfile);

// Closes a stream: 0 when every write and the close succeeded, 1 otherwise.
int close_output(std::FILE* stream);
