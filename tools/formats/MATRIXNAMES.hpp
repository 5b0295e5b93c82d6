// The samples' names as the matrix files of other programs carry them: the
// refusals that every format shares (a name written empty, two samples
// written alike, a character that a format reads as syntax), PHYLIP's name
// field, strict or relaxed, and NEXUS words. A blank inside a name is written
// as "_", so that a matrix's names match the labels of kelvo's Newick trees.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace formats {

// "sample 3 ("Mus musculus")", for the messages.
std::string sample_label(std::size_t k, const std::string& name);

// No name empty (or blanks only), no two alike as written. `written_as`
// follows the name in the message (" with its blanks as _"), `remedy` ends it.
bool names_usable(const std::vector<std::string>& names, const char* written_as, const std::string& remedy,
                  std::string& error);

// No name holds a character of `forbidden`, which the format reads as `why`.
bool names_without(const std::vector<std::string>& names, const std::string& forbidden, const char* why,
                   const std::string& remedy, std::string& error);

// Each blank (a space) as "_"; underscored also a tab.
std::string blanks_as_underscores(std::string name);
std::string underscored(std::string name);

// PHYLIP's names: none with a character that the trees PHYLIP-reading
// programs write would read as syntax; strict, each in a field of 10
// characters (a longer one refused, suggesting `whole_names`), relaxed, each
// whole with its blanks as "_". 0, or 1 with the refusal in `error`.
int phylip_labels(const std::vector<std::string>& names, bool relaxed, const std::string& whole_names,
                  const std::string& remedy, std::vector<std::string>& labels, std::string& error);

// A NEXUS word: bare when it holds only characters that stand for themselves
// (an underscore would read as a blank), otherwise in single quotes with every
// quote doubled.
std::string nexus_word(const std::string& name);

}  // namespace formats
