// kelvo-digest's FASTA reader on arbitrary bytes, gzip-compressed or not: it
// must end, and what it accepts must be records with a name of one word and
// columns of upper-case letters and gaps only.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/formats/FASTA.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text, error;
  if (formats::gunzip(bytes, text, error) != 0) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::vector<formats::Fasta_record> records;
  if (formats::read_fasta(text, records, error) != 0) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (records.empty()) std::abort();
  for (const formats::Fasta_record& r : records) {
    if (r.name.empty() || r.columns.empty()) std::abort();
    for (char c : r.name) {
      if (std::isspace(static_cast<unsigned char>(c))) std::abort();
    }
    for (char c : r.columns) {
      if (c != '-' && c != '?' && !(c >= 'A' && c <= 'Z')) std::abort();
    }
  }
  if (formats::check_alignment(records, 256, error) == 0) {
    if (records.size() < 2 || records.size() > 256) std::abort();
    for (const formats::Fasta_record& r : records) {
      if (r.columns.size() != records.front().columns.size()) std::abort();
      if (r.name.find_first_of(",)") != std::string::npos) std::abort();
    }
  }
  return 0;
}
