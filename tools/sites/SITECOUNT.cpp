// The checks and totals that the table, PHYLIP and NEXUS readers of
// kelvo-sites share, so that every reader refuses the same names and counts
// a site the same way.
#include "tools/sites/SITECOUNT.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

#include "records/RECORDS.hpp"
#include "tools/formats/UTF8.hpp"

namespace sites {

namespace {

// kelvo collects the characters of an r value in a buffer of 132.
constexpr std::size_t R_TEXT_LIMIT = 131;

// What a name must not hold to reach kelvo unchanged, or an empty text.
std::string line_break_or_zero(const std::string& name) {
  for (char c : name) {
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return "a line break";
    if (c == '\0') return "a zero byte";
  }
  return "";
}

}  // namespace

// The match is exact and case-sensitive, so a cell reading "na" is not missing, and the table
// reader refuses it as neither 1 nor 0. A lone "-" is missing here, although in a PHYLIP file it
// scores a site as absent.
bool missing_score(const std::string& text) {
  return text.empty() || text == "?" || text == "-" || text == "NA";
}

// A block of the file behind what is left of the last one; false at its end.
bool Linereader::fill() {
  // The unread bytes move to the front and at_ restarts at 0, so the block holds one unfinished
  // stretch plus at most 65536 new bytes. Pointers into block_ taken before this call are stale
  // afterwards.
  block_.erase(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(at_));
  at_ = 0;
  const std::size_t kept = block_.size();
  block_.resize(kept + (1 << 16));
  const std::size_t got = std::fread(block_.data() + kept, 1, block_.size() - kept, in_);
  block_.resize(kept + got);
  // An error counts once a read yields nothing; bytes that arrived before it are still handed out
  // first.
  if (got == 0 && std::ferror(in_)) failed_ = true;
  return got > 0;
}

bool Linereader::next(Textline& line) {
  if (failed_) return false;
  if (!started_) {
    started_ = true;
    // A read may return fewer than three bytes, so this repeats until the byte-order mark can be
    // compared whole. A shorter file ends the loop because fill() returns false.
    while (block_.size() < 3 && fill()) {
    }
    if (failed_) return false;
    if (block_.size() >= 3 && std::string_view(block_.data(), 3) == "\xEF\xBB\xBF") at_ = 3;
  }
  line.text.clear();
  while (true) {
    if (at_ == block_.size() && !fill()) {
      // The text after the last line end is a line of its own.
      if (failed_ || line.text.empty()) return false;
      // A file ending in a line end does not reach this point, since its text is empty here:
      // "a\nb" and "a\nb\n" both give two lines.
      line.number = ++number_;
      return true;
    }
    const char* from = block_.data() + at_;
    const char* end = block_.data() + block_.size();
    const char* stop = from;
    while (stop != end && *stop != '\n' && *stop != '\r') ++stop;
    line.text.append(from, stop);
    at_ = static_cast<std::size_t>(stop - block_.data());
    // The line runs past the block: its beginning is already in line.text, and the next turn
    // refills and appends the rest.
    if (stop == end) continue;
    ++at_;
    if (*stop == '\r') {
      // CR LF is one line end, even across two blocks.
      if (at_ == block_.size()) fill();
      if (failed_) return false;
      if (at_ < block_.size() && block_[at_] == '\n') ++at_;
    }
    // Empty lines are numbered too, so the numbers in messages agree with the file's own lines.
    line.number = ++number_;
    return true;
  }
}

bool read_text_lines(std::FILE* in, std::vector<Textline>& lines) {
  lines.clear();
  Linereader reader(in);
  Textline line;
  while (reader.next(line)) lines.push_back(line);
  // On false, the lines read before the failure are still in the vector.
  return !reader.failed();
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A message never carries the bytes that made it: a byte that is not UTF-8,
// or a control character, is shown as \xHH.
std::string quote(const std::string& text) {
  std::string out = "\"";
  std::string_view rest = text;
  while (!rest.empty()) {
    // The text is taken in stretches of valid UTF-8, each ended by one bad byte that is escaped by
    // itself. The bytes 61 E9 62 give a, then \xE9, then the scan resumes at b.
    const std::size_t bad = formats::utf8_invalid_at(rest);
    const std::string_view good = rest.substr(0, bad);
    for (std::size_t k = 0; k < good.size(); ++k) {
      const auto c = static_cast<unsigned char>(good[k]);
      // C0 controls but the tab, and the C1 controls U+0080 to U+009F.
      const bool c1 = c == 0xC2 && k + 1 < good.size() && static_cast<unsigned char>(good[k + 1]) <= 0x9F;
      if ((c < 0x20 && c != '\t') || c == 0x7F || c1) {
        char shown[16];
        if (c1) {
          // The character takes two bytes, so k is advanced here past the second one; otherwise it
          // would be looked at again as a character of its own.
          std::snprintf(shown, sizeof shown, "\\xC2\\x%02X",
                        static_cast<unsigned>(static_cast<unsigned char>(good[++k])));
        } else {
          std::snprintf(shown, sizeof shown, "\\x%02X", static_cast<unsigned>(c));
        }
        out += shown;
      } else {
        out += good[k];
      }
    }
    if (bad == std::string_view::npos) break;
    char shown[8];
    std::snprintf(shown, sizeof shown, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(rest[bad])));
    out += shown;
    rest.remove_prefix(bad + 1);
  }
  return out + "\"";
}

std::string encoding_fault(const std::string& name) {
  const std::size_t at = formats::utf8_invalid_at(name);
  if (at != std::string_view::npos) {
    return "is not UTF-8 (" + formats::utf8_bytes_shown(name, at) + "); if the file was saved in " +
           "another encoding, give --encoding latin1, cp1252 or utf-16";
  }
  // U+0080 to U+009F are control characters that no name holds; they are
  // what cp1252's dashes, quotes and the euro sign become when the file is
  // read as latin1.
  for (std::size_t k = 0; k + 1 < name.size(); ++k) {
    const auto lead = static_cast<unsigned char>(name[k]);
    const auto next = static_cast<unsigned char>(name[k + 1]);
    // After the lead byte C2 the code point equals the second byte, so it can be printed directly.
    // A cp1252 en dash, byte 96, read as latin1 becomes C2 96 and is reported as U+0096.
    if (lead == 0xC2 && next >= 0x80 && next <= 0x9F) {
      char code[8];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(next));
      return std::string("holds the control character ") + code +
             ", which a file saved in cp1252 gives when it is read as latin1; give --encoding cp1252";
    }
  }
  return "";
}

// The encoding is tested before the other characters, and its message brings its own advice.
// Commas and closing brackets are refused for samples but not for enzymes, because sample names
// stand together in a list.
std::string sample_name_fault(const std::string& name) {
  if (name.empty()) return "is empty";
  if (!encoding_fault(name).empty()) return encoding_fault(name);
  if (name.find(',') != std::string::npos) return "holds a comma, which separates the names";
  if (name.find(')') != std::string::npos) return "holds a closing bracket, which ends the names";
  if (!line_break_or_zero(name).empty()) return "holds " + line_break_or_zero(name);
  return "";
}

std::string enzyme_name_fault(const std::string& name) {
  if (name.empty()) return "is empty";
  if (!encoding_fault(name).empty()) return encoding_fault(name);
  if (!line_break_or_zero(name).empty()) return "holds " + line_break_or_zero(name);
  // A marker is refused anywhere in the name, not just at its start.
  for (const char* marker : {"#S", "#R", "@R", "?T", "/*"}) {
    if (name.find(marker) != std::string::npos) {
      return std::string("holds \"") + marker + "\", which the kelvo input file reads as " +
             (marker[0] == '/' ? "the start of a comment" : "a marker");
    }
  }
  return "";
}

// The text is checked by hand before conversion, so signs, exponents and words such as "inf" do
// not get as far as strtod. "5." and ".5" pass, "." fails for want of a digit. `r` is left
// untouched when the form is wrong.
std::string r_value_fault(const std::string& text, double& r) {
  bool digit = false;
  int points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c == '.') ++points;
    else { digit = false; points = 2; break; }
  }
  if (!digit || points > 1 || text.size() > R_TEXT_LIMIT) {
    return "is not a number of bases such as 6 or 4.5";
  }
  // At most 131 digits and points keep the value below 1e131, well inside the range of a double.
  r = std::strtod(text.c_str(), nullptr);
  // Texts such as "0" or "0.00" have the right form and are refused here, with `r` already set to
  // 0.
  if (!(r > 0.0)) return "is not above 0";
  return "";
}

int set_samples(Sitetable& table, const std::vector<std::string>& names,
                const std::vector<std::string>& places, const std::string& place,
                std::string& error) {
  // Maps each name to its index, so that a repeated name can be reported with the place of its
  // first use.
  std::map<std::string, std::size_t> seen;
  unsigned long storage = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    const std::string fault = sample_name_fault(name);
    if (!fault.empty()) {
      error = places[k] + "the sample name " + quote(name) + " " + fault +
              (encoding_fault(name).empty() ? "; the kelvo input file cannot carry it" : "");
      return 1;
    }
    const auto found = seen.find(name);
    if (found != seen.end()) {
      // The last two characters of the earlier place are cut off: "row 1, column 3: " is shown as
      // "row 1, column 3". Places must therefore end in a colon and a blank.
      error = places[k] + "the sample name " + quote(name) + " is given twice, also at " +
              places[found->second].substr(0, places[found->second].size() - 2);
      return 1;
    }
    seen.emplace(name, k);
    // kelvo stores each name with its terminating zero.
    storage += name.size() + 1;
  }
  if (names.size() < 2) {
    error = place + "the header names " + std::to_string(names.size()) +
            " sample(s); a distance needs at least 2";
    return 1;
  }
  // This also bounds the number of samples: a name is not empty, so it takes at least 2 bytes with
  // its zero, and no more than 32767 names can pass.
  if (storage > LIMIT16) {
    error = place + "the sample names take " + std::to_string(storage) +
            " bytes with a terminating zero each, more than the 65535 that kelvo holds";
    return 1;
  }
  table.samples = names;
  return 0;
}

// The samples and keep_scores of the table must be set beforehand, since the sizes of the count
// tables and the enzyme's own flag are taken from them here. Equal names are not looked for; the
// table reader keeps its own index for that. Adding may move the vector, so references to earlier
// enzymes do not survive the call.
bool add_enzyme(Sitetable& table, const std::string& name, const std::string& r_text, double r,
                unsigned row) {
  if (table.enzymes.size() >= LIMIT16) return false;
  const std::size_t n = table.samples.size();
  Enzymetally enzyme;
  enzyme.name = name;
  enzyme.r_text = r_text;
  enzyme.r = r;
  enzyme.row = row;
  enzyme.fragment.assign(n, 0);
  // One count per unordered pair: 4 samples give 4 * 3 / 2 = 6.
  enzyme.shared_fragment.assign(n * (n - 1) / 2, 0);
  enzyme.keep_scores = table.keep_scores;
  table.enzymes.push_back(std::move(enzyme));
  return true;
}

bool count_site(Enzymetally& enzyme, std::size_t number_samples, const std::vector<std::size_t>& present) {
  // The limit is tested before anything changes. A site adds at most 1 to any count, so holding
  // sites to 65535 also keeps the 16-bit counts from wrapping.
  if (enzyme.sites >= LIMIT16) return false;
  ++enzyme.sites;
  if (enzyme.keep_scores) {
    std::string& scores = enzyme.scores.emplace_back(number_samples, '0');
    for (std::size_t k : present) scores[k] = '1';
  }
  // For present = {0, 2, 3} this raises the fragments of samples 0, 2 and 3 and the pairs (0,2),
  // (0,3) and (2,3). Ascending order puts the smaller index first in each pair. A site present in
  // no sample raises just the number of sites.
  for (std::size_t a = 0; a < present.size(); ++a) {
    ++enzyme.fragment[present[a]];
    for (std::size_t b = a + 1; b < present.size(); ++b) {
      ++enzyme.shared_fragment[pair_index(present[a], present[b], number_samples)];
    }
  }
  return true;
}

// The order of the remaining enzymes is kept, but their indices may shift, and the `dropped`
// counts of the removed ones are lost with them.
void drop_empty_enzymes(Sitetable& table) {
  std::vector<Enzymetally> kept;
  for (Enzymetally& enzyme : table.enzymes) {
    if (enzyme.sites > 0) kept.push_back(std::move(enzyme));
  }
  table.enzymes = std::move(kept);
}

int tally_sites(const Scorematrix& matrix, const std::vector<Sitegroup>& groups,
                bool drop_missing, Sitetable& table, std::string& error, bool keep_scores) {
  table = Sitetable{};
  // Set after the reset, which would clear it, and before add_enzyme, which copies it into each
  // enzyme.
  table.keep_scores = keep_scores;
  if (set_samples(table, matrix.samples, matrix.places, "", error) != 0) return 1;
  const std::size_t n = table.samples.size();
  std::vector<std::size_t> present;
  for (const Sitegroup& group : groups) {
    const std::string fault = enzyme_name_fault(group.name);
    if (!fault.empty()) {
      error = "the enzyme name " + quote(group.name) + " " + fault;
      return 1;
    }
    if (!add_enzyme(table, group.name, group.r_text, group.r, 0)) {
      error = "more than 65535 enzymes, more than kelvo holds";
      return 1;
    }
    Enzymetally& enzyme = table.enzymes.back();
    for (std::size_t site : group.sites) {
      present.clear();
      bool missing = false;
      for (std::size_t k = 0; k < n; ++k) {
        // Nothing here checks the index: each sample's text must be longer than every site index
        // in the groups. Any character other than '1' and '?' counts as absent.
        const char score = matrix.scores[k][site];
        if (score == '1') {
          present.push_back(k);
        } else if (score == '?') {
          if (!drop_missing) {
            error = "site " + std::to_string(site + 1) + " of sample " + quote(table.samples[k]) +
                    " is missing; give --drop-missing to leave out every site with a missing score";
            return 1;
          }
          missing = true;
        }
      }
      // One missing score leaves the site out for all samples: scores 1, ?, 1 add 1 to `dropped`
      // and nothing to the fragments, the shared pair or the kept scores.
      if (missing) {
        ++enzyme.dropped;
      } else if (!count_site(enzyme, n, present)) {
        // The table is left partly filled on this and the other refusals inside the loop, so it is
        // of use only after a return of 0.
        error = "enzyme " + quote(group.name) +
                " has more than 65535 sites, more than a count of kelvo holds";
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace sites
