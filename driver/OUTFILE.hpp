// Checked output files. A file written afresh (a tree file, kelvo.dst with
// "-o") is written beside its final name and put in place only once it is
// complete; a file appended to (kelvo.dst) is cut back to its old end when a
// write fails. So a failing run neither leaves a truncated file nor damages
// what an earlier run wrote. An interrupt (SIGINT, SIGTERM) undoes the same.
//
// Two runs at once stay apart: an append holds an advisory lock (flock) on
// the file from its opening to its end, and a new file is put in place under
// the same lock on the file it replaces. A temporary holds its own lock while
// it is written; one that no process holds any more was left by a killed run
// and is removed by the next run of the same program that writes in its
// folder.
#pragma once

#include <cstdio>
#include <string>

struct Outfile {
  std::string final_name;   // what is replaced: the name, or the file a link leads to
  std::string temp_name;    // the file being written; empty when written in place
  std::FILE* stream = nullptr;
  long old_size = -1;       // appended to: the size to restore on failure
  bool created = false;     // appended to: this run created the file, removed again on failure
  int lock_fd = -1;         // holds the file's lock until the end of the commit
  int watch = -1;           // the interrupt handler's slot for this file
  int error = 0;            // after a failed commit: the system's reason, or 0
};

// Opens the stream of a file written afresh: 0, or 1 when none can be opened
// (errno says why).
int open_replaced_file(const char* name, Outfile* outfile);

// Opens the stream of a file appended to, once no other run appends to it:
// 0, or 1 when it cannot be opened (errno says why). A file that did not exist
// is created, and removed again when its first append fails or is
// interrupted.
int open_appended_file(const char* name, Outfile* outfile);

// Closes the stream and, when every write succeeded, puts a replaced file in
// place: 0, or 1 after a failed write, close or rename, when the temporary is
// removed or the appended file cut back to its old size (and removed when
// this run created it); outfile->error then
// holds the system's reason where it gave one.
int commit_outfile(Outfile* outfile);

// Closes a stream: 0 when every write and the close succeeded, 1 otherwise.
int close_output(std::FILE* stream);

// The temporary names of this program for final_name: final_name.PROGRAM.tmp,
// then with 1, 2, ... after it when that one is taken.
std::string temporary_name(const std::string& final_name, int attempt);
