// kelvo-check's reading on arbitrary bytes: kelvo's pre-scan and loader with
// the listener installed, the findings about the counts, and the lines that
// name them. Every finding must name only enzymes and samples the file has,
// the report must be one line per finding, and the listener must be gone
// afterwards, so that a later reading of kelvo's is its own.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "input/SCANHOOK.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tools/check/CHECKFILE.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* path = fuzz_support::input_file(data, size);
  const check::Checkresult result = check::check_input_file(path);
  if (scan_listener() != nullptr) std::abort();
  if (!result.failure.empty()) return 0;
  for (const check::Finding& finding : result.findings) {
    if (finding.enzyme >= 0 && static_cast<std::size_t>(finding.enzyme) >= result.titles.size()) {
      std::abort();
    }
    const long pairs = static_cast<long>(result.number_samples) * (result.number_samples + 1) / 2;
    if (finding.position >= 0 && result.number_samples > 0 && finding.position >= pairs) {
      std::abort();
    }
    if (finding.sample1 >= 0 && !result.names.empty() &&
        static_cast<std::size_t>(finding.sample1) >= result.names.size()) {
      std::abort();
    }
    if (finding.text.find('\n') != std::string::npos) std::abort();
  }
  const std::string lines = check::format_findings(path, result);
  std::size_t count = 0;
  for (const char c : lines) count += c == '\n' ? 1 : 0;
  if (count != result.findings.size()) std::abort();
  return 0;
}
