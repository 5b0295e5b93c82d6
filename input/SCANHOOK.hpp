// A listener on the readers of the input file. kelvo-check installs one to
// learn where and how the pre-scan and the loader read each entry; kelvo
// installs none, and without one the readers behave and print exactly as
// they always do. Each call hands over the reader, so that a listener can
// take the position (Textin::tell) of what it is told about.
#pragma once

#include <cstddef>
#include <cstdio>

#include "input/TEXTIN.hpp"

struct Scan_listener {
  virtual ~Scan_listener() = default;

  // The pre-scan.
  // "#s", "@r", "?t" or "#r": first and second character, just read.
  virtual void lower_case_marker(const Textin& /*in*/, char /*first*/, char /*second*/) {}
  // A "/*" at offset opened is still open at the end of the file.
  virtual void unclosed_comment(const Textin& /*in*/, long /*opened*/) {}
  // A samples entry at offset marker: the result of reading it (0 a number,
  // 1 a list, -1 a number at the end of the file, <= -2 a failure), the
  // number of samples and the names' storage size, before any narrowing.
  virtual void samples_entry(const Textin& /*in*/, long /*marker*/, int /*result*/,
                             unsigned long long /*number*/, unsigned long long /*size*/) {}
  // A type entry at offset marker and the result of gett.
  virtual void type_entry(const Textin& /*in*/, long /*marker*/, int /*result*/) {}
  // The "=" of a samples, type or data entry, just read on the way that
  // every entry taking one shares: `line_end` is the first line feed passed
  // to reach it and `text` the first character other than white space or a
  // comment before that line feed (offsets, -1 none).
  virtual void equal_sign(const Textin& /*in*/, long /*line_end*/, long /*text*/) {}
  // A "#", "@" or "?" that begins no entry, and the character after it,
  // just read, which the pre-scan examines afresh.
  virtual void lone_marker(const Textin& /*in*/, char /*first*/, int /*next*/) {}
  // A NUL byte at offset where in a sample name (title false) or in an
  // enzyme's title, for which the pre-scan refuses the file.
  virtual void zero_byte(long /*where*/, bool /*title*/) {}

  // The loader. With a listener, the titles go to it instead of the
  // progress lines.
  virtual void title(const Textin& /*in*/, const char* /*title*/) {}
  // A samples entry outside a count table.
  virtual void loader_samples_entry(const Textin& /*in*/) {}
  // An r value: the characters skipped between its "=" and its first digit or
  // point, the digits and points read, and the value they gave.
  virtual void r_value(const Textin& /*in*/, const char* /*skipped*/, const char* /*digits*/,
                       double /*value*/) {}
  // The rest of the r value's line after its number, without the line feed,
  // which the loader drops.
  virtual void r_value_rest(const Textin& /*in*/, const char* /*rest*/) {}
  // A count table begins; each number of it (its digits, before the range
  // check, at position `stored` of the table); every other character the
  // table drops except white space (separators, and the "/", "#" or "@" that
  // opens no entry); a comment inside it; a samples entry inside it; its end
  // with getfg's result. `spaced`: white space, a comment or the start of the
  // table came directly before the number or character. The digits of a
  // number stay in place until the next number begins or getfg returns, so
  // a character that follows a number directly may still look at them.
  virtual void table_begin(const Textin& /*in*/) {}
  virtual void table_number(const Textin& /*in*/, const char* /*digits*/,
                            std::size_t /*length*/, unsigned long /*stored*/,
                            bool /*spaced*/) {}
  // A run of count numbers of the table at once, from position stored, in
  // place of their table_number calls: each has white space directly before
  // and after it, at most 7 digits and a value within the limit, and none is
  // the last of the table. The readers tell runs of plain counts so, a
  // listener that counts the numbers counts these too.
  virtual void table_counts(const Textin& /*in*/, unsigned long /*stored*/,
                            unsigned long /*count*/) {}
  virtual void table_char(const Textin& /*in*/, int /*c*/, bool /*spaced*/) {}
  virtual void table_comment(const Textin& /*in*/) {}
  virtual void table_samples_entry(const Textin& /*in*/) {}
  virtual void table_end(const Textin& /*in*/, int /*result*/) {}
  // A character of free text, outside every entry.
  virtual void free_char(const Textin& /*in*/, int /*c*/) {}
};

// The listener of this process, or none.
Scan_listener* scan_listener();
void set_scan_listener(Scan_listener* listener);
