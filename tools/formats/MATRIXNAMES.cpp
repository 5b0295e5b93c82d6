// The samples' names in the matrix files of other programs: each name is
// written as it is or refused with the reason, never altered behind the
// user's back, but for the one rule of blanks as "_".
#include "tools/formats/MATRIXNAMES.hpp"

#include <map>

namespace formats {

namespace {

constexpr std::size_t PHYLIP_NAME = 10;  // the fixed name field of PHYLIP's matrices

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string sample_label(std::size_t k, const std::string& name) {
  return "sample " + std::to_string(k + 1) + " (\"" + name + "\")";
}

// The refusals that every matrix format shares: a name it would write empty
// (or as blanks only), or the same name for two samples, which no reader can
// tell apart.
bool names_usable(const std::vector<std::string>& names, const char* written_as, const std::string& remedy,
                  std::string& error) {
  std::map<std::string, std::size_t> first;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k].find_first_not_of(" \t") == std::string::npos) {
      error =
          "sample " + std::to_string(k + 1) + " has no name; " + remedy;
      return false;
    }
    const auto [at, inserted] = first.emplace(names[k], k);
    if (!inserted) {
      error = "samples " + std::to_string(at->second + 1) + " and " + std::to_string(k + 1) +
              " are both written as \"" + names[k] + "\"" + written_as +
              "; " + remedy;
      return false;
    }
  }
  return true;
}

// A name holding a character that the format reads as syntax.
bool names_without(const std::vector<std::string>& names, const std::string& forbidden, const char* why,
                   const std::string& remedy, std::string& error) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::size_t at = names[k].find_first_of(forbidden);
    if (at == std::string::npos) continue;
    const char c = names[k][at];
    std::string shown = "a tab";
    if (c != '\t') shown = std::string("\"").append(1, c).append("\"");
    error = "the name of " + sample_label(k, names[k]) + " holds " + shown + ", which " + why +
            "; " + remedy;
    return false;
  }
  return true;
}

// The names rule of every output for other programs: a blank inside a name
// is written as "_", so that the matrix's names match the labels of kelvo's
// Newick trees in any reader.
std::string blanks_as_underscores(std::string name) {
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return name;
}

std::string underscored(std::string name) {
  for (char& c : name) {
    if (is_blank(c)) c = '_';
  }
  return name;
}

int phylip_labels(const std::vector<std::string>& names, bool relaxed, const std::string& whole_names,
                  const std::string& remedy, std::vector<std::string>& labels, std::string& error) {
  labels.clear();
  // Names become labels of the trees that PHYLIP's programs write.
  if (!names_without(names, "()[]:;,", "the trees that PHYLIP's programs write would read as syntax", remedy,
                     error)) {
    return 1;
  }
  if (relaxed) {
    for (const std::string& name : names) labels.push_back(underscored(name));
    return names_usable(labels, " with its blanks as _", remedy, error) ? 0 : 1;
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k].size() > PHYLIP_NAME) {
      error = "the name of " + sample_label(k, names[k]) + " is longer than the 10 characters of a phylip name; " +
              whole_names;
      return 1;
    }
    labels.push_back(blanks_as_underscores(names[k]) + std::string(PHYLIP_NAME - names[k].size(), ' '));
  }
  return names_usable(labels, " in the 10 characters of a phylip name, blanks as _", remedy, error) ? 0 : 1;
}

std::string nexus_word(const std::string& name) {
  bool bare = !name.empty();
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F ||
        std::string("()[]{}/\\,;:=*'\"`+-<>_").find(c) != std::string::npos) {
      bare = false;
    }
  }
  if (bare) return name;
  std::string out(1, '\'');
  for (const char c : name) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace formats
