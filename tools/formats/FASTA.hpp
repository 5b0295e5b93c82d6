// The reader of aligned sequences in FASTA, plain or gzip-compressed: one
// record per sample, named by the first word of its header line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace formats {

struct Fasta_record {
  std::string name;
  std::string columns;       // upper-case letters, '?' for an unknown base and '-' for gaps ('.' read as '-')
  unsigned line = 0;         // of the header
};

// Whether this build reads gzip-compressed input.
bool gzip_supported();

// Decompresses gzip data (one or more members) into `text`; plain data are
// copied. Returns 0, or 1 with the reason in `error`.
int gunzip(const std::string& data, std::string& text, std::string& error);

// Parses FASTA text. Refuses, with the line in `error`, text before the
// first header, a header without a name or with a name that is not UTF-8,
// characters other than letters, '?', '-', '.' and white space in a
// sequence, and a record without columns.
// Returns 0 or 1.
int read_fasta(const std::string& text, std::vector<Fasta_record>& records, std::string& error);

// The same from a stream, plain or gzip-compressed, read and inflated a block
// at a time: only the records and a block are held, and text before the
// first header is refused at the first bytes.
int read_fasta_file(std::FILE* in, std::vector<Fasta_record>& records, std::string& error);

// The reader behind both: FASTA text in pieces of any size.
class Fasta_reader {
 public:
  explicit Fasta_reader(std::vector<Fasta_record>& records);
  // false, with the reason in `error`, once the text is refused.
  bool feed(const char* data, std::size_t size, std::string& error);
  // The end of the text: false when it is refused.
  bool finish(std::string& error);

 private:
  bool header(std::string& error);
  bool add_columns(const char* from, const char* to, std::string& error);
  std::vector<Fasta_record>& records_;
  std::string header_;      // the header line being read
  unsigned line_ = 1;
  bool line_start_ = true;
  bool in_header_ = false;
  bool failed_ = false;
};

// The records as one alignment of samples for a kelvo input file: 2 to
// `maximum` records, all of the same number of columns, names distinct and
// free of ',' and ')', all names together in 65535 bytes with one more for
// each. Returns 0 or 1 with the reason in `error`.
int check_alignment(const std::vector<Fasta_record>& records, std::size_t maximum, std::string& error);

}  // namespace formats
