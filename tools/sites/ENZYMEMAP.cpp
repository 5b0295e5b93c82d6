// Reads the enzyme map of kelvo-sites and gives the sites of a PHYLIP or
// NEXUS file to their enzymes, by the map's counts or by the file's CHARSETs.
#include "tools/sites/ENZYMEMAP.hpp"

#include <map>

namespace sites {

namespace {

std::string at(const Mapline& line) { return "map line " + std::to_string(line.line) + ": "; }

// The line cut before its last word: the text before it (trimmed) and the word.
bool last_word(const std::string& text, std::string& before, std::string& word) {
  // Blanks after the last word are passed over first, so `end` is that word's last character; text
  // of nothing but blanks has none and is refused.
  const std::size_t end = text.find_last_not_of(" \t");
  if (end == std::string::npos) return false;
  const std::size_t start = text.find_last_of(" \t", end);
  if (start == std::string::npos) return false;
  // A name may hold blanks because words are taken from the right: "Eco RI 6 120" gives "120" and
  // "Eco RI 6", and a second call on that gives "6" and "Eco RI".
  word = text.substr(start + 1, end - start);
  before = trimmed(text.substr(0, start));
  return !before.empty();
}

// A count of sites: digits only, above 0.
bool site_count(const std::string& word, unsigned long& count) {
  // Nine digits reach at most 999999999, which fits an unsigned long of 32 bits, so the sum below
  // cannot overflow.
  if (word.empty() || word.size() > 9) return false;
  count = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + static_cast<unsigned long>(c - '0');
  }
  // A count of 0 is refused here, which leaves 0 free in Entry to mean that the line gave no
  // count.
  return count > 0;
}

struct Entry {
  std::string name;
  std::string r_text;
  double r = 0.0;
  unsigned long count = 0;      // 0: not given
};

// "NAME R COUNT", or with `count_optional` also "NAME R" when its name is
// one of `known`.
int parse(const Mapline& line, bool count_optional, const std::map<std::string, std::size_t>* known,
          Entry& entry, std::string& error) {
  std::string rest, count_word, name, r_word;
  // The reading with three parts is tried first. It may fill entry.count even when its name is
  // then turned down, so the second reading has to reset it.
  const bool three = last_word(line.text, rest, count_word) && last_word(rest, name, r_word) &&
                     site_count(count_word, entry.count);
  // `known` may be null only when `count_optional` is false, since it is looked at only in that
  // case. With a CHARSET "set 1" and the line "set 1 6", the first reading gives the name "set"
  // with count 6; if "set" is no CHARSET, the second gives "set 1" with r value 6.
  if (three && (!count_optional || known->count(name) != 0)) {
    entry.name = name;
    entry.r_text = r_word;
  } else if (count_optional && last_word(line.text, name, r_word) && known->count(name) != 0) {
    entry.name = name;
    entry.r_text = r_word;
    entry.count = 0;
  } else if (count_optional) {
    error = at(line) + quote(line.text) + " names no CHARSET of the file; a line gives a CHARSET's "
            "name and its r value";
    return 1;
  } else {
    error = at(line) + quote(line.text) + " is not \"NAME R COUNT\": an enzyme's name, its r value "
            "and its number of sites";
    return 1;
  }
  const std::string fault = r_value_fault(entry.r_text, entry.r);
  if (!fault.empty()) {
    error = at(line) + "the r value " + quote(entry.r_text) + " " + fault;
    return 1;
  }
  // --encoding converts the input file, not the map, which is read as UTF-8.
  if (!encoding_fault(entry.name).empty()) {
    error = at(line) + "the enzyme name " + quote(entry.name) + " is not UTF-8; save the map as UTF-8";
    return 1;
  }
  const std::string name_fault = enzyme_name_fault(entry.name);
  if (!name_fault.empty()) {
    error = at(line) + "the enzyme name " + quote(entry.name) + " " + name_fault;
    return 1;
  }
  return 0;
}

}  // namespace

int read_enzyme_map(std::FILE* in, std::vector<Mapline>& lines, std::string& error) {
  lines.clear();
  std::vector<Textline> file;
  if (!read_text_lines(in, file)) {
    error = "the map cannot be read";
    return 1;
  }
  for (const Textline& text : file) {
    // Trimming comes before the test for "#", so an indented comment is skipped too. The line
    // keeps its number in the file, skipped lines counted, for the messages.
    const std::string line = trimmed(text.text);
    if (!line.empty() && line[0] != '#') lines.push_back({line, text.number});
  }
  if (lines.empty()) {
    error = "the map names no enzyme";
    return 1;
  }
  return 0;
}

std::vector<Sitegroup> one_enzyme(const std::string& r_text, double r, std::size_t number_sites) {
  Sitegroup group;
  group.name = "all sites";
  group.r_text = r_text;
  group.r = r;
  for (std::size_t site = 0; site < number_sites; ++site) group.sites.push_back(site);
  return {group};
}

int groups_from_map(const std::vector<Mapline>& lines, std::size_t number_sites,
                    std::vector<Sitegroup>& groups, std::string& error) {
  groups.clear();
  std::map<std::string, unsigned> seen;
  // The first site not yet given away. Counts of 3 and 2 for a file of 5 sites give the sites 0 to
  // 2 to the first enzyme and 3 and 4 to the second.
  std::size_t next = 0;
  for (const Mapline& line : lines) {
    Entry entry;
    if (parse(line, false, nullptr, entry, error) != 0) return 1;
    if (seen.count(entry.name) != 0) {
      error = at(line) + "the enzyme " + quote(entry.name) + " stands already in map line " +
              std::to_string(seen[entry.name]);
      return 1;
    }
    seen[entry.name] = line.line;
    // `next` does not pass number_sites, so the subtraction cannot wrap. With 5 sites and 3 given,
    // a count of 4 exceeds the 2 left and the message says 7.
    if (entry.count > number_sites - next) {
      error = at(line) + "the counts of the map reach " +
              std::to_string(next + entry.count) + " sites, the file has " +
              std::to_string(number_sites);
      return 1;
    }
    Sitegroup group;
    group.name = entry.name;
    group.r_text = entry.r_text;
    group.r = entry.r;
    for (unsigned long k = 0; k < entry.count; ++k) group.sites.push_back(next++);
    groups.push_back(std::move(group));
  }
  // Too many sites were refused inside the loop, so a difference here means that the counts fall
  // short.
  if (next != number_sites) {
    error = "the counts of the map add up to " + std::to_string(next) + " sites, the file has " +
            std::to_string(number_sites);
    return 1;
  }
  return 0;
}

int groups_from_charsets(const std::vector<Charset>& charsets, std::size_t number_sites,
                         const std::vector<Mapline>* lines, const std::string& r_text, double r,
                         std::vector<Sitegroup>& groups, std::string& error) {
  groups.clear();
  // The number of CHARSETs is no valid index and so marks a site without an owner. The sites must
  // lie below number_sites, as they index this vector unchecked.
  std::vector<std::size_t> owner(number_sites, charsets.size());
  std::map<std::string, std::size_t> index;
  for (std::size_t k = 0; k < charsets.size(); ++k) {
    index[charsets[k].name] = k;
    for (std::size_t site : charsets[k].sites) {
      if (owner[site] != charsets.size()) {
        error = "site " + std::to_string(site + 1) + " stands in the CHARSETs " +
                quote(charsets[owner[site]].name) + " and " + quote(charsets[k].name) +
                "; each site belongs to one enzyme";
        return 1;
      }
      owner[site] = k;
    }
  }
  for (std::size_t site = 0; site < number_sites; ++site) {
    if (owner[site] == charsets.size()) {
      error = "site " + std::to_string(site + 1) +
              " stands in no CHARSET; with CHARSETs each site belongs to one of them";
      return 1;
    }
  }
  for (const Charset& charset : charsets) {
    // An empty CHARSET passes both checks above, since it claims no site twice and leaves none
    // out, so it needs this test of its own.
    if (charset.sites.empty()) {
      error = "the CHARSET " + quote(charset.name) + " holds no site";
      return 1;
    }
    Sitegroup group;
    group.name = charset.name;
    group.r_text = r_text;
    group.r = r;
    group.sites = charset.sites;
    groups.push_back(std::move(group));
  }
  if (lines == nullptr) return 0;
  // For each CHARSET the map line that gave its r value. Map lines count from 1, so 0 means none
  // yet.
  std::vector<unsigned> given(charsets.size(), 0);
  for (const Mapline& line : *lines) {
    Entry entry;
    if (parse(line, true, &index, entry, error) != 0) return 1;
    // parse() has accepted only a name found in `index`, so this lookup adds no entry, and `k` is
    // also the place of the group made from that CHARSET above.
    const std::size_t k = index[entry.name];
    if (given[k] != 0) {
      error = at(line) + "the CHARSET " + quote(entry.name) + " has its r value already in map line " +
              std::to_string(given[k]);
      return 1;
    }
    given[k] = line.line;
    if (entry.count != 0 && entry.count != charsets[k].sites.size()) {
      error = at(line) + "the map gives " + std::to_string(entry.count) + " sites to " +
              quote(entry.name) + ", its CHARSET holds " + std::to_string(charsets[k].sites.size());
      return 1;
    }
    groups[k].r_text = entry.r_text;
    groups[k].r = entry.r;
  }
  // The loop over the map sees only the CHARSETs it names; one left out would otherwise keep the r
  // value of `r_text` without notice.
  for (std::size_t k = 0; k < charsets.size(); ++k) {
    if (given[k] == 0) {
      error = "the map gives no r value for the CHARSET " + quote(charsets[k].name);
      return 1;
    }
  }
  return 0;
}

}  // namespace sites
