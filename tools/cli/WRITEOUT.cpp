// The companions' results, written as kelvo writes its tree files: beside the
// final name, then renamed over it once every byte is out.
#include "tools/cli/WRITEOUT.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/OUTFILE.hpp"

namespace cli {

namespace {

// 0, or the system's reason why the standard output lost a write. A write
// that failed before (a picture streamed in large blocks leaves nothing
// buffered to flush) gave its reason in earlier, the errno then kept.
int standard_output_fault(int earlier = 0) {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  if (errno != 0) return errno;
  return earlier != 0 ? earlier : EIO;
}

// The errno of a failed write of stream, read right after the writes; 0 when
// none failed.
int write_reason(std::FILE* stream) { return std::ferror(stream) != 0 ? errno : 0; }

// ": reason" when the system gave one.
std::string reason_text(int reason) {
  return reason != 0 ? std::string(": ") + std::strerror(reason) : std::string();
}

}  // namespace

int end_standard_output(const char* program, int status) {
  if (const int reason = standard_output_fault(); reason != 0) {
    std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program,
                 std::strerror(reason));
    return 1;
  }
  return status;
}

int write_output(const char* program, const std::string& text, const char* path) {
  return stream_output(
      program, [&text](std::FILE* out) { std::fwrite(text.data(), 1, text.size(), out); }, path);
}

int stream_output(const char* program, const std::function<void(std::FILE*)>& write,
                  const char* path) {
  if (path == nullptr) {
    errno = 0;
    write(stdout);
    if (const int reason = standard_output_fault(write_reason(stdout)); reason != 0) {
      std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program,
                   std::strerror(reason));
      std::clearerr(stdout);  // said once
      return 1;
    }
    return 0;
  }
  Outfile outfile;
  if (open_replaced_file(path, &outfile) != 0) {
    std::fprintf(stderr, "%s: %s: cannot create: %s\n", program, path, std::strerror(errno));
    return 1;
  }
  errno = 0;
  write(outfile.stream);
  const int failed_write = write_reason(outfile.stream);
  if (commit_outfile(&outfile) != 0) {
    const int reason = outfile.error != 0 ? outfile.error : failed_write;
    std::fprintf(stderr, "%s: %s: cannot write%s; the file is left as it was\n", program, path,
                 reason_text(reason).c_str());
    return 1;
  }
  return 0;
}

}  // namespace cli
