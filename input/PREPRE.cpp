// The loader: reads the input data file a second time, after the pre-scan has
// sized the records, and fills every enzyme's r value and count table in file
// order and the sample names. It keeps nothing once it returns.
#include "input/PREPRE.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "input/GETFG.hpp"
#include "input/GETNUM.hpp"
#include "input/OPENIN.hpp"
#include "input/SCANHOOK.hpp"
#include "records/BLOCK.hpp"
#include "records/MESSAGE.hpp"

namespace {

constexpr const char* MODULE = "PREPRE";

// The characters that may begin an entry or a comment for the loader.
constexpr Stop_table ENTRY_STARTS("/#@", false);

int close_and_fail(std::FILE* filein, int result, const char* text) {
  std::fclose(filein);
  run_time_error(text);
  return result;
}

// Echoes "@R" and the rest of its line as a progress line, unless this
// thread's progress lines are left out; returns the line feed or the end of
// the file that ended the title.
int echo_title(Textin& in) {
  if (Scan_listener* const listener = scan_listener(); listener != nullptr) {
    std::string title;
    int c = in.get();
    for (; c != '\n' && c != EOF; c = in.get()) title.push_back(static_cast<char>(c));
    listener->title(in, title.c_str());
    return c;
  }
  if (progress_quiet()) {
    int c = in.get();
    while (c != '\n' && c != EOF) c = in.get();
    return c;
  }
  std::fputs("\r prepre: reading @", stdout);
  std::putchar('R');
  int c = in.get();
  for (; c != '\n' && c != EOF; c = in.get()) std::putchar(c);
  std::putchar('\n');
  flush_progress();
  return c;
}

}  // namespace

int prepre(const char* infile, Relist* relist, Otulist* otulist,
           std::uint16_t number_restriction_enzymes, std::uint16_t number_samples,
           std::uint16_t size_sample_names) {
  if (relist == nullptr) {
    file_line_error(MODULE);
    return 1;
  }
  kassert(relist->size == number_restriction_enzymes,
          "relist->size == number_restriction_enzymes");
  if (relist->data == nullptr) {
    file_line_error(MODULE);
    return 2;
  }
  if (otulist == nullptr) {
    file_line_error(MODULE);
    return 3;
  }
  kassert(otulist->size == number_samples, "otulist->size == number_samples");
  if (otulist->name == nullptr) {
    file_line_error(MODULE);
    return 4;
  }
  if (otulist->name[0] == nullptr) {
    file_line_error(MODULE);
    return 5;
  }
  if (number_samples == 0) {
    run_time_warning("\r prepre: no sample available\n");
    return 0;
  }
  if (number_restriction_enzymes == 0) {
    run_time_warning("\r prepre: no restriction enzyme data available\n");
  }

  // A file of many enzymes is read in large blocks rather than in pages,
  // straight into the reader's block: the stream keeps no buffer of its own.
  // Without the large block the reader takes a small one.
  Block<char> read_buffer(SIZE_READ_BUFFER);
  char small_block[SIZE_SMALL_BLOCK];
  std::FILE* filein = open_input_file(infile, Input_pass::AGAIN);
  if (filein == nullptr) {
    // The name and the system's reason on a line of their own, so that a
    // misspelt name or a missing permission shows at once.
    const std::string reason = std::strerror(errno);
    const std::string text = std::string("\r prepre: fail to open the input file\n") +
                             (infile == nullptr ? std::string()
                                                : "\r prepre: " + std::string(infile) + ": " + reason + "\n");
    run_time_error(text.c_str());
    return 21;
  }
  // A stream over the copy in memory of a file that gives its bytes once has
  // no descriptor; it keeps its buffer, since unbuffered it would hand over
  // its bytes one at a time.
  if (read_buffer && ::fileno(filein) >= 0) std::setvbuf(filein, nullptr, _IONBF, 0);
  Textin in(filein, read_buffer ? read_buffer.get() : small_block,
            read_buffer ? SIZE_READ_BUFFER : SIZE_SMALL_BLOCK);
  const std::size_t n = number_samples;
  Block<std::uint16_t> fg(n * (n + 1) / 2);  // one enzyme's count table at a time
  if (!fg) {
    std::fclose(filein);
    memory_overflow();
    return 22;
  }

  Scan_listener* const listener = scan_listener();
  unsigned count = 0;  // enzymes completed; the next one fills relist->data[count]
  bool reading_data = false;
  bool end_file = false;
  int c = in.get();
  while (!end_file) {
    switch (c) {
      case EOF:
        end_file = true;
        break;
      case '/':
        c = in.get();
        if (c == EOF) {
          end_file = true;
        } else if (c == '*') {
          if (endcom(in) != 0) {
            run_time_warning("\r prepre: no end of comment\n");
            end_file = true;
          } else {
            c = in.get();
          }
        }  // any other character after "/" is dispatched afresh
        break;
      case '#':
        c = in.get();
        if (c == EOF) {
          end_file = true;
        } else if (c == 'R') {
          if (!reading_data) {
            return close_and_fail(filein, 25,
                                  "\r prepre: fail to get a title for restriction enzyme\n");
          }
          // More data entries than the pre-scan counted enzymes: an "@R" it
          // skipped on the line of a type entry. There is no record for it.
          if (count >= number_restriction_enzymes) {
            return close_and_fail(filein, 28, "\r prepre: incomplete data for a locus\n");
          }
          Redata* redata = relist->data + count;
          if (getnr(in, &redata->number_bases) < 0) {
            return close_and_fail(filein, 24, "\r prepre: fail to get r value\n");
          }
          if (listener != nullptr) listener->table_begin(in);
          const int table =
              getfg(in, otulist, fg.get(), number_samples, size_sample_names);
          if (listener != nullptr) listener->table_end(in, table);
          if (table <= -2) {
            if (table == -9 || table == -10) {
              char text[96];
              std::snprintf(text, sizeof text,
                            "\r prepre: a count of restriction enzyme %u is out of range\n",
                            count + 1);
              run_time_error(text);
            }
            return close_and_fail(filein, 23, "\r prepre: fail to get allele frequency data\n");
          }
          trnfg(redata, fg.get(), number_samples);
          if (table == -1) end_file = true;
          reading_data = false;
          ++count;
          if (!end_file) c = in.get();
        } else if (c == 'S') {
          if (listener != nullptr) listener->loader_samples_entry(in);
          if (size_sample_names == 0) {
            rgsns(otulist);  // the value of the entry is left to the scan as free text
          } else if (getns(in, otulist, size_sample_names) != 0) {
            return close_and_fail(filein, 26, "\r prepre: fail to get the names of samples\n");
          }
          c = in.get();
        }
        break;
      case '@':
        c = in.get();
        if (c == EOF) {
          end_file = true;
        } else if (c == 'R') {
          if (reading_data) {
            return close_and_fail(filein, 27, "\r prepre: incomplete data for a locus\n");
          }
          reading_data = true;
          c = echo_title(in);
        }
        break;
      default:  // free text
        if (listener != nullptr) {
          listener->free_char(in, c);
          c = in.get();
        } else {
          c = in.next_of(ENTRY_STARTS.stop);
        }
        break;
    }
  }
  std::fclose(filein);
  if (reading_data) run_time_warning("\r prepre: incomplete data for a locus\n");
  if (count != number_restriction_enzymes) {
    run_time_error("\r prepre: incomplete data for a locus\n");
    return 28;
  }
  // A samples entry the pre-scan read may escape the loader, as on the rest
  // of an r value's line, which the loader drops: the samples would be left
  // without names, and their empty pointers would reach the output.
  for (std::size_t i = 1; i < n; ++i) {
    if (otulist->name[i] == nullptr) {
      run_time_error("\r prepre: fail to get the names of samples\n");
      return 26;
    }
  }
  return 0;
}

int getns(Textin& in, Otulist* otulist, std::uint16_t size_sample_names) {
  const int to_equal = skip_to_equal(in);
  if (to_equal != 0) return to_equal;
  int c = EOF;
  const int blank = skip_blank(in, &c);
  if (blank == 1) return -6;
  if (blank == 2 || c == EOF) return -7;
  if (c != '(') return -8;

  // The names go one after the other into the names block; a list longer
  // than the pre-scan's is counted to the end but never stored beyond the
  // block or the name slots.
  char* block = otulist->name[0];
  const std::size_t size = size_sample_names;
  const std::size_t slots = otulist->size;
  std::size_t used = 0;   // bytes of the names so far, terminating zeros included
  std::size_t names = 1;  // names begun
  for (;;) {
    c = in.get();
    if (c == EOF) return -4;
    if (is_line_break(c)) continue;
    if (c == ',' || c == ')') {
      if (used < size) block[used] = '\0';
      ++used;
      if (c == ')') break;
      ++names;
      if (names <= slots && used < size) otulist->name[names - 1] = block + used;
      continue;
    }
    if (used < size) block[used] = static_cast<char>(c);
    ++used;
  }
  return names == slots && used == size ? 0 : -5;
}

int getns(std::FILE* filein, Otulist* otulist, std::uint16_t size_sample_names) {
  char byte = 0;
  Textin in(filein, &byte, 1, std::ftell(filein));
  const int result = getns(in, otulist, size_sample_names);
  in.give_back();
  return result;
}

int rgsns(Otulist* otulist) {
  char* next = otulist->name[0];
  for (unsigned k = 1; k <= otulist->size; ++k) {
    otulist->name[k - 1] = next;
    char digits[8];
    unsigned length = 0;
    for (unsigned v = k; v != 0; v /= 10) digits[length++] = static_cast<char>('0' + v % 10);
    while (length > 0) *next++ = digits[--length];
    *next++ = '\0';
  }
  return 0;
}
