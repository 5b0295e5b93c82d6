// A whole run of kelvo on a small input, in the fuzzer's own process: the
// first byte picks the options and the processors, the rest is the data file
// d.dat, held in memory. kelvo_run is what kelvo's main runs; its library code
// returns a status instead of ending the process, so one process runs it for
// every input, in a scratch folder of its own, with the standard input giving
// the confirmation and a seed, the standard output thrown away and the
// standard error of each run kept in the scratch folder for a finding.
//
// Exit statuses 0 and 1 are the program's own. A signal (an assertion
// included), a sanitizer report, a hang (the fuzzer's -timeout), a leak, a
// descriptor left open, a stray file or a damaged earlier output is a
// finding. The fuzzer should be given absolute paths (tests/fuzz/run.sh does):
// a run works inside the scratch folder, where a relative artifact prefix
// would put a crash's input. With -close_fd_mask=3 the fuzzer's and the
// sanitizers' reports keep the standard error of the start, and the standard
// error of the run that failed stays in TMPDIR/kelvo-fuzz-*/stderr. kelvo's
// interrupt handlers take SIGINT and SIGTERM over from the fuzzer's with the
// first file a run writes: an interrupt then ends the fuzzer by the signal.
#include <dirent.h>
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/KELVORUN.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

constexpr const char* EARLIER_DST = "an earlier distance file\n";
constexpr const char* EARLIER_UPGMA = "an earlier upgma.tre\n";
constexpr const char* EARLIER_NJ = "an earlier nj.tre\n";
constexpr std::uint16_t REPLICATIONS[4] = {0, 1, 2, 11};

// The standard error that the fuzzer was started with, for this target's own
// reports; the runs write theirs to a file.
int report_fd = -1;
cpu_set_t start_processors;

std::string contents(const std::string& path, bool* exists) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  *exists = file != nullptr;
  if (file == nullptr) return text;
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

[[noreturn]] void machine_fault(const char* what) {
  dprintf(report_fd, "kelvo fuzz: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

[[noreturn]] void finding(const char* what, const std::string& folder) {
  bool exists = false;
  dprintf(report_fd, "kelvo fuzz: %s\n--- standard error of the run:\n%s\n--- run folder: %s\n",
          what, contents(fuzz_support::scratch() + "/stderr", &exists).c_str(), folder.c_str());
  std::abort();
}

// A tree file as a complete run writes it: "N otus  R replications", N name
// lines and 2N - 3 branch lines, the last line ended.
bool complete_tree_file(const std::string& text) {
  unsigned n = 0;
  unsigned replications = 0;
  if (std::sscanf(text.c_str(), "%u otus  %u replications", &n, &replications) != 2 || n < 3) {
    return false;
  }
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return !text.empty() && text.back() == '\n' && lines == 1 + n + (2 * n - 3);
}

void write_text(const std::string& path, const char* text) {
  fuzz_support::write_file(path, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

int open_descriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// One processor, where this thread runs now, or two: the bootstrap cycles run
// on one worker per processor, or in turn on one. The workers inherit the set.
void pin_processors(bool two) {
  const int here = sched_getcpu();
  cpu_set_t set;
  CPU_ZERO(&set);
  int first = here >= 0 && CPU_ISSET(here, &start_processors) ? here : -1;
  for (int c = 0; first < 0 && c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &start_processors)) first = c;
  }
  if (first < 0) return;
  CPU_SET(first, &set);
  for (int k = 1; two && k < CPU_SETSIZE; ++k) {
    const int c = (first + k) % CPU_SETSIZE;
    if (CPU_ISSET(c, &start_processors)) {
      CPU_SET(c, &set);
      break;
    }
  }
  if (sched_setaffinity(0, sizeof set, &set) != 0) machine_fault("sched_setaffinity");
}

}  // namespace

// Before the fuzzer's flags take effect: with -close_fd_mask=2 it sends the
// standard error to /dev/null and keeps a copy of its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  report_fd = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (report_fd < 0) std::abort();
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(report_fd)));
  if (sched_getaffinity(0, sizeof start_processors, &start_processors) != 0) {
    machine_fault("sched_getaffinity");
  }
  // The confirmation, then a seed in case the options carry none; every run
  // reads them from the start.
  const std::string in = fuzz_support::scratch() + "/stdin";
  write_text(in, "y\n-5\n");
  if (std::freopen(in.c_str(), "r", stdin) == nullptr) machine_fault(in.c_str());
  if (std::freopen("/dev/null", "w", stdout) == nullptr) machine_fault("/dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned options = data[0];
  const bool upgma = (options & 1u) != 0;
  const bool njt = (options & 2u) != 0;
  const bool overwrite = (options & 4u) != 0;
  const std::uint16_t replications = REPLICATIONS[(options >> 3) & 3u];
  const bool seed_option = (options & 32u) != 0;
  const bool earlier_outputs = (options & 64u) != 0;
  const bool two_processors = (options & 128u) != 0;

  const std::string scratch = fuzz_support::scratch();
  const std::string folder = scratch + "/run";
  fuzz_support::remove_tree(folder);
  if (mkdir(folder.c_str(), 0755) != 0) machine_fault(folder.c_str());
  fuzz_support::input_file(data + 1, size - 1, "d.dat");
  if (earlier_outputs) {
    write_text(folder + "/kelvo.dst", EARLIER_DST);
    write_text(folder + "/upgma.tre", EARLIER_UPGMA);
    write_text(folder + "/nj.tre", EARLIER_NJ);
  }

  std::string arguments[7];
  int count = 0;
  arguments[count++] = "kelvo";
  arguments[count++] = "-fd.dat";
  if (overwrite) arguments[count++] = "-o";
  if (upgma) arguments[count++] = "-tu";
  if (njt) arguments[count++] = "-tn";
  arguments[count++] = "-r" + std::to_string(replications);
  if (seed_option) arguments[count++] = "-s3";
  char* argv[8];
  for (int k = 0; k < count; ++k) argv[k] = arguments[k].data();
  argv[count] = nullptr;

  const int descriptors = open_descriptors();
  const std::string err = scratch + "/stderr";
  const int fd_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int fd_back = fcntl(2, F_DUPFD_CLOEXEC, 3);
  const int cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_err < 0 || fd_back < 0 || cwd < 0) machine_fault("the run's descriptors");
  std::rewind(stdin);
  pin_processors(two_processors);
  std::fflush(stderr);
  if (dup2(fd_err, 2) < 0 || chdir(folder.c_str()) != 0) machine_fault(folder.c_str());

  const int status = kelvo_run(count, argv);

  std::fflush(stdout);
  std::fflush(stderr);
  if (fchdir(cwd) != 0 || dup2(fd_back, 2) < 0) machine_fault("back from the run");
  close(cwd);
  close(fd_back);
  close(fd_err);
  if (sched_setaffinity(0, sizeof start_processors, &start_processors) != 0) {
    machine_fault("sched_setaffinity");
  }
  if (status != 0 && status != 1) finding("the run ended with a status kelvo never uses", folder);
  if (open_descriptors() != descriptors) finding("the run left a descriptor open", folder);

  // What a failing run may leave: the outputs it completed, nothing else.
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name != "kelvo.dst" && name != "upgma.tre" &&
          name != "nj.tre") {
        closedir(dir);
        finding("a stray file is left behind", folder);
      }
    }
    closedir(dir);
  }
  bool exists = false;
  const std::string dst = contents(folder + "/kelvo.dst", &exists);
  if (exists) {
    // Appended to, or started afresh with "-o"; what this run added is a
    // header with its matrices, never a header alone.
    const std::size_t earlier = std::strlen(EARLIER_DST);
    const bool earlier_kept = earlier_outputs && dst.compare(0, earlier, EARLIER_DST) == 0;
    if (earlier_outputs && !overwrite && !earlier_kept) finding("kelvo.dst lost what it held", folder);
    const std::string added = earlier_kept ? dst.substr(earlier) : dst;
    if (!added.empty() && (added.rfind(" Input file: d.dat", 0) != 0 ||
                           added.find("\n matrix: ") == std::string::npos)) {
      finding("kelvo.dst holds an incomplete part", folder);
    }
  }
  const char* earlier_trees[2] = {EARLIER_UPGMA, EARLIER_NJ};
  const char* tree_names[2] = {"upgma.tre", "nj.tre"};
  for (int t = 0; t < 2; ++t) {
    const std::string tree = contents(folder + "/" + tree_names[t], &exists);
    if (!exists) continue;
    const bool kept = earlier_outputs && tree == earlier_trees[t];
    if (!kept && !complete_tree_file(tree)) finding("a tree file is incomplete", folder);
  }
  return 0;
}
