// The pre-scan of the input data file: one pass from start to end that counts
// the restriction enzymes and finds the type of data, the number of samples and
// the storage their names need, before any storage is allocated. Its entry
// readers (samples, type, comment, up to "=") serve the loader too.
#include "input/GETNUM.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "input/BYTEMASK.hpp"
#include "input/OPENIN.hpp"
#include "input/SCANHOOK.hpp"
#include "records/BLOCK.hpp"
#include "records/MESSAGE.hpp"

namespace {

constexpr const char* MODULE = "GETNUM";

// The characters that may begin an entry or a comment for the pre-scan.
constexpr Stop_table ENTRY_STARTS("/#@?", false);

// The end of an enzyme's title, and the NUL byte that no title may hold.
struct Title_ends : Stop_table {
  constexpr Title_ends() : Stop_table("\n", false) { stop[0] = true; }
};
constexpr Title_ends TITLE_ENDS;

// Reads free text on to the next character that may begin an entry or a
// comment and gives it, or EOF; eight bytes at a time where it can, since
// the pre-scan reads every count table as free text.
int next_entry_start(Textin& in) {
  using namespace bytemask;
  if constexpr (WORDS_IN_FILE_ORDER) {
    for (;;) {
      const char* p = in.ahead();
      const char* const end = in.ahead_end();
      for (; end - p >= 16; p += 16) {
        const std::uint64_t first = bytes_among(load8(p), '/', '#', '@', '?');
        const std::uint64_t second = bytes_among(load8(p + 8), '/', '#', '@', '?');
        if ((first | second) != 0) {
          p += first != 0 ? first_byte(first) : 8 + first_byte(second);
          in.skip_to(p + 1);
          return static_cast<unsigned char>(*p);
        }
      }
      for (; p != end; ++p) {
        if (ENTRY_STARTS.stop[static_cast<unsigned char>(*p)]) {
          in.skip_to(p + 1);
          return static_cast<unsigned char>(*p);
        }
      }
      in.skip_to(p);
      const int c = in.get();  // the next block
      if (c == EOF || ENTRY_STARTS.stop[c]) return c;
    }
  }
  return in.next_of(ENTRY_STARTS.stop);
}

// A samples entry as read, before it is narrowed to the 16-bit records: the
// counts saturate instead of wrapping, so an entry beyond the limits is seen
// as such.
struct Samples_entry {
  unsigned long long number = 0;  // samples; ULLONG_MAX once the digits overflow
  unsigned long long size = 0;    // names' storage size of a list, 0 for a number
  long zero_byte = -1;            // file position of the first NUL byte in a list
};

unsigned long long next_decimal(unsigned long long value, int digit) {
  const auto d = static_cast<unsigned long long>(digit - '0');
  if (value > (ULLONG_MAX - d) / 10) return ULLONG_MAX;
  return value * 10 + d;
}

std::uint16_t saturate16(unsigned long long value) {
  return static_cast<std::uint16_t>(value > 0xFFFFu ? 0xFFFFu : value);
}

// The value of a samples entry with the results of getn, except that a list
// returns 1 and leaves its size in the entry.
int read_samples(Textin& in, Samples_entry* entry) {
  const int to_equal = skip_to_equal(in);
  if (to_equal != 0) return to_equal;
  int c = EOF;
  const int blank = skip_blank(in, &c);
  if (blank == 1) return -5;
  if (blank == 2) return -6;
  if (is_digit(c)) {
    unsigned long long value = 0;
    for (; is_digit(c); c = in.get()) value = next_decimal(value, c);
    entry->number = value;
    entry->size = 0;
    if (c == EOF) return -1;
    in.unget();  // the scan that follows reads it
    return 0;
  }
  if (c == '(') {
    unsigned long long number = 1;
    unsigned long long size = 1;
    for (;;) {
      c = in.get();
      if (c == EOF) return -4;
      if (c == ')') break;
      if (c == '\0' && entry->zero_byte < 0) entry->zero_byte = in.tell() - 1;
      if (c == ',') {
        ++number;
        ++size;
      } else if (!is_line_break(c)) {
        ++size;
      }
    }
    entry->number = number;
    entry->size = size;
    return 1;
  }
  if (c == EOF) return -7;
  return -8;
}

// The number of the line (from 1) that holds the byte at file position
// `where`, read afresh from the start of the file; 0 when the stream cannot
// go back.
unsigned long line_of(std::FILE* filein, long where) {
  if (std::fseek(filein, 0, SEEK_SET) != 0) return 0;
  unsigned long line = 1;
  char block[SIZE_SMALL_BLOCK];
  long left = where;
  while (left > 0) {
    const std::size_t want = left < static_cast<long>(sizeof block) ? static_cast<std::size_t>(left)
                                                                     : sizeof block;
    const std::size_t got = std::fread(block, 1, want, filein);
    if (got == 0) return 0;
    for (std::size_t k = 0; k < got; ++k) line += block[k] == '\n' ? 1 : 0;
    left -= static_cast<long>(got);
  }
  return line;
}

// A NUL byte would end a name or a title where the file goes on, and two
// samples could then carry one name: the file is refused, naming the line.
int refuse_zero_byte(std::FILE* filein, long where, bool title) {
  if (Scan_listener* const listener = scan_listener(); listener != nullptr) {
    listener->zero_byte(where, title);
  }
  char text[160];
  std::snprintf(text, sizeof text, "\r getnum: line %lu: %s holds a NUL byte, which would cut it short\n",
                line_of(filein, where), title ? "the title of a restriction enzyme" : "a sample name");
  run_time_error(text);
  std::fclose(filein);
  return 19;
}

// The limits of the 16-bit records, judged once the scan has ended; 0 when the
// file fits them.
int check_limits(const Samples_entry& kept, unsigned long long enzymes) {
  char text[160];
  if (kept.number > MAX_SAMPLES) {
    if (kept.number == ULLONG_MAX) {
      std::snprintf(text, sizeof text,
                    "\r getnum: the number in the samples entry is too big; at most %llu "
                    "samples are supported\n",
                    MAX_SAMPLES);
    } else {
      std::snprintf(text, sizeof text,
                    "\r getnum: %llu samples in the samples entry; at most %llu samples are "
                    "supported\n",
                    kept.number, MAX_SAMPLES);
    }
    run_time_error(text);
    return 16;
  }
  if (kept.size > MAX_SIZE_SAMPLE_NAMES) {
    std::snprintf(text, sizeof text,
                  "\r getnum: the names of samples need %llu bytes; at most %llu bytes are "
                  "supported\n",
                  kept.size, MAX_SIZE_SAMPLE_NAMES);
    run_time_error(text);
    return 17;
  }
  if (enzymes > MAX_RESTRICTION_ENZYMES) {
    std::snprintf(text, sizeof text,
                  "\r getnum: %llu restriction enzymes (@R entries); at most %llu are "
                  "supported\n",
                  enzymes, MAX_RESTRICTION_ENZYMES);
    run_time_error(text);
    return 18;
  }
  return 0;
}

}  // namespace

int getnum(const char* infile, Datatype* type_data, std::uint16_t* number_restriction_enzymes,
           std::uint16_t* number_samples, std::uint16_t* size_sample_names) {
  if (type_data == nullptr) {
    file_line_error(MODULE);
    return 1;
  }
  if (number_restriction_enzymes == nullptr) {
    file_line_error(MODULE);
    return 2;
  }
  if (number_samples == nullptr) {
    file_line_error(MODULE);
    return 3;
  }
  if (size_sample_names == nullptr) {
    file_line_error(MODULE);
    return 4;
  }
  // A file of many enzymes is read in large blocks rather than in pages,
  // straight into the reader's block: the stream keeps no buffer of its own.
  // Without the large block the reader takes a small one.
  Block<char> read_buffer(SIZE_READ_BUFFER);
  char small_block[SIZE_SMALL_BLOCK];
  std::FILE* filein = open_input_file(infile, Input_pass::FIRST);
  if (filein == nullptr) {
    // The name and the system's reason on a line of their own, so that a
    // misspelt name or a missing permission shows at once.
    const std::string reason = std::strerror(errno);
    const std::string text = std::string("\r getnum: fail to open the input file\n") +
                             (infile == nullptr ? std::string()
                                                : "\r getnum: " + std::string(infile) + ": " + reason + "\n");
    run_time_error(text.c_str());
    return 11;
  }
  // A stream over the copy in memory of a file that gives its bytes once has
  // no descriptor; it keeps its buffer, since unbuffered it would hand over
  // its bytes one at a time.
  if (read_buffer && ::fileno(filein) >= 0) std::setvbuf(filein, nullptr, _IONBF, 0);
  Textin in(filein, read_buffer ? read_buffer.get() : small_block,
            read_buffer ? SIZE_READ_BUFFER : SIZE_SMALL_BLOCK);
  *number_restriction_enzymes = 0;
  *number_samples = 0;
  *size_sample_names = 0;

  Scan_listener* const listener = scan_listener();
  Samples_entry kept;              // the last samples entry read
  unsigned long long enzymes = 0;  // "@R" entries, counted beyond 16 bits
  bool scanning = true;
  int c = in.get();
  while (scanning) {
    switch (c) {
      case EOF:
        scanning = false;
        break;
      case '/':
        c = in.get();
        if (c == EOF) {
          scanning = false;
        } else if (c == '*') {
          const long opened = listener != nullptr ? in.tell() - 2 : 0;
          if (endcom(in) != 0) {
            if (listener != nullptr) listener->unclosed_comment(in, opened);
            run_time_warning("\r getnum: no end of comment\n");
            scanning = false;
          } else {
            c = in.get();
          }
        }  // any other character after "/" is dispatched afresh
        break;
      case '#':
        c = in.get();
        if (c == EOF) {
          scanning = false;
        } else if (c == 'S') {
          const long marker = listener != nullptr ? in.tell() - 2 : 0;
          Samples_entry entry;
          const int result = read_samples(in, &entry);
          if (listener != nullptr) {
            listener->samples_entry(in, marker, result, entry.number, entry.size);
          }
          if (result <= -2) {
            run_time_error("\r getnum: fail to get the number of samples\n");
            std::fclose(filein);
            return 15;
          }
          if (entry.zero_byte >= 0) return refuse_zero_byte(filein, entry.zero_byte, false);
          kept = entry;
          *number_samples = saturate16(kept.number);
          *size_sample_names = saturate16(kept.size);
          if (result == -1) {
            scanning = false;  // the file ended right after the number, which stands
          } else {
            c = in.get();
          }
        } else if (c == 's') {
          if (listener != nullptr) listener->lower_case_marker(in, '#', 's');
          run_time_warning("\r getnum: found #s. Use #S to specify the number of samples\n");
        } else if (c == 'r' && listener != nullptr) {
          listener->lower_case_marker(in, '#', 'r');  // ignored without a warning
        } else if (listener != nullptr) {
          listener->lone_marker(in, '#', c);
        }
        break;
      case '@':
        c = in.get();
        if (c == EOF) {
          scanning = false;
        } else if (c == 'R') {
          ++enzymes;
          *number_restriction_enzymes = saturate16(enzymes);
          c = in.next_of(TITLE_ENDS.stop);  // the title
          if (c == '\0') return refuse_zero_byte(filein, in.tell() - 1, true);
        } else if (c == 'r') {
          if (listener != nullptr) listener->lower_case_marker(in, '@', 'r');
          run_time_warning(
              "\r getnum: found @r. Use @R to start data for a restriction enzyme\n");
        } else if (listener != nullptr) {
          listener->lone_marker(in, '@', c);
        }
        break;
      case '?':
        c = in.get();
        if (c == EOF) {
          scanning = false;
        } else if (c == 'T') {
          const long marker = listener != nullptr ? in.tell() - 2 : 0;
          const int result = gett(type_data, in);  // an invalid type entry is not reported
          if (listener != nullptr) listener->type_entry(in, marker, result);
          c = in.next_byte('\n');
        } else if (c == 't') {
          if (listener != nullptr) listener->lower_case_marker(in, '?', 't');
          run_time_warning("\r getnum: found ?t. Use ?T to specify the type of data\n");
        } else if (listener != nullptr) {
          listener->lone_marker(in, '?', c);
        }
        break;
      default:  // free text, up to the next character that may begin an entry
        c = next_entry_start(in);
        break;
    }
  }
  // A directory opens like a file and a failing device reads like an empty
  // one: neither may pass for a file without data.
  const bool unreadable = std::ferror(filein) != 0;
  std::fclose(filein);
  if (unreadable) {
    run_time_error("\r getnum: fail to read the input file\n");
    return 12;
  }
  return check_limits(kept, enzymes);
}

int getn(Textin& in, std::uint16_t* number) {
  Samples_entry entry;
  const int result = read_samples(in, &entry);
  if (result == 0 || result == -1 || result == 1) *number = saturate16(entry.number);
  if (result == 1) {
    return static_cast<int>(entry.size > static_cast<unsigned long long>(INT_MAX) ? INT_MAX
                                                                                    : entry.size);
  }
  return result;
}

int gett(Datatype* type_data, Textin& in) {
  const int to_equal = skip_to_equal(in);
  if (to_equal != 0) return to_equal;
  int c = EOF;
  const int blank = skip_blank(in, &c);
  if (blank == 1) return -6;
  if (blank == 2) return -7;
  if (c == EOF) return -8;
  if (c != '(') return -9;
  // Each letter takes effect as it is read, so the last one wins, and the
  // letters before an invalid character stand.
  for (;;) {
    c = in.get();
    if (c == 'F') {
      *type_data = RESTRICTION_FRAGMENT;
    } else if (c == 'S') {
      *type_data = RESTRICTION_SITE;
    } else if (c == ')') {
      return 0;
    } else if (c == EOF) {
      return -4;
    } else if (!is_line_break(c)) {
      return -5;
    }
  }
}

int endcom(Textin& in) {
  int c = in.next_byte('*');
  for (;;) {
    if (c == EOF) return 1;
    if (c == '*') {
      c = in.get();
      if (c == '/') return 0;
      continue;  // examined again: "**/" closes too
    }
    c = in.next_byte('*');
  }
}

int getn(std::FILE* filein, std::uint16_t* number) {
  char byte = 0;
  Textin in(filein, &byte, 1, std::ftell(filein));
  const int result = getn(in, number);
  in.give_back();
  return result;
}

int gett(Datatype* type_data, std::FILE* filein) {
  char byte = 0;
  Textin in(filein, &byte, 1, std::ftell(filein));
  const int result = gett(type_data, in);
  in.give_back();
  return result;
}

int endcom(std::FILE* filein) {
  char byte = 0;
  Textin in(filein, &byte, 1, std::ftell(filein));
  const int result = endcom(in);
  in.give_back();
  return result;
}

int skip_to_equal(Textin& in) {
  Scan_listener* const listener = scan_listener();
  long line_end = -1;  // for a listener: the first line feed on the way
  long text = -1;      // and the first other character before it, comments aside
  const auto found = [&]() {
    if (listener != nullptr) listener->equal_sign(in, line_end, text);
    return 0;
  };
  int c = in.get();
  for (;;) {
    if (c == EOF) return -3;
    if (c == '=') return found();
    if (c == '/') {
      c = in.get();
      if (c == '=') return found();
      if (c == '*') {
        if (endcom(in) != 0) return -2;
        c = in.get();
      } else if (listener != nullptr && line_end < 0 && text < 0 && c != EOF) {
        text = in.tell() - 2;
      }
      continue;  // the character after "/" is examined afresh
    }
    if (listener != nullptr && line_end < 0) {
      if (c == '\n') line_end = in.tell() - 1;
      else if (text < 0 && !is_white(c)) text = in.tell() - 1;
    }
    c = in.get();
  }
}

int skip_blank(Textin& in, int* c) {
  int next = in.get();
  for (;;) {
    if (is_white(next)) {
      next = in.get();
    } else if (next == '/') {
      if (in.get() != '*') return 1;
      if (endcom(in) != 0) return 2;
      next = in.get();
    } else {
      *c = next;
      return 0;
    }
  }
}
