// Writes the program's standard-error forms, to the stream or to the sink of
// the thread that writes them.
#include "records/MESSAGE.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Null on each new thread, which means stderr. Only the pointer is kept and nothing here frees it,
// so the sink must outlive its use or be replaced with null first.
thread_local Message_sink* sink = nullptr;

// The assertion form names the source file without its directories.
const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  // For example "records/PREPMM.cpp" gives "PREPMM.cpp"; the result points into path, with nothing
  // copied.
  return slash == nullptr ? path : slash + 1;
}

// The 0 in the attribute says the arguments come as a va_list, so the compiler checks the format
// string alone.
__attribute__((format(printf, 1, 0))) void emit_list(const char* format, std::va_list arguments) {
  if (sink != nullptr) {
    sink->write(sink, format, arguments);
  } else {
    std::vfprintf(stderr, format, arguments);
  }
}

__attribute__((format(printf, 1, 2))) void emit(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  emit_list(format, arguments);
  va_end(arguments);
}

}  // namespace

void run_time_error(const char* text) { emit("\n Run-Time Error: %s\n", text); }

void run_time_warning(const char* text) { emit("\n Run-Time Warning: %s\n", text); }

void file_line_error(const char* module, std::source_location where) {
  emit("\n Run-Time Error: File(%s) Line(%d)\n", module, static_cast<int>(where.line()));
}

void memory_overflow() { emit("%s", "\n Run-Time Error: Memory overflow\n"); }

void kassert(bool condition, const char* text, std::source_location where) {
  if (condition) return;
  emit("Assertion failed: %s, file %s, line %d\n", text, base_name(where.file_name()),
       static_cast<int>(where.line()));
  if (sink != nullptr) sink->on_abort(sink);
  assertion_end();
}

void assertion_end() {
  // abort need not flush open streams, so the assertion text is pushed out first.
  std::fflush(stderr);
  std::abort();
}

void message_printf(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  emit_list(format, arguments);
  va_end(arguments);
}

void set_message_sink(Message_sink* new_sink) { sink = new_sink; }

namespace {
thread_local bool quiet_progress = false;
}  // namespace

void set_progress_quiet(bool quiet) { quiet_progress = quiet; }

bool progress_quiet() { return quiet_progress; }

namespace {
// Unlike the sink and the quiet flag, these two are shared by the whole process.
const char* progress_note = nullptr;
bool progress_noted = false;
}  // namespace

void note_progress_failure(const char* format) { progress_note = format; }

void flush_progress() {
  // Cleared so that a nonzero value below comes from this flush and not from an older call.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  // The flush can succeed with nothing left to write while the error flag still records an earlier
  // failed write.
  if (flushed && std::ferror(stdout) == 0) return;
  if (progress_note == nullptr) return;
  // In that case errno may still be 0, and EIO stands in as the reason.
  const int reason = errno != 0 ? errno : EIO;
  if (!progress_noted) {
    progress_noted = true;
    // Goes straight to stderr, even when this thread has a sink.
    std::fprintf(stderr, progress_note, std::strerror(reason));
  }
  // The lines that follow are tried again, and dropped as quietly.
  std::clearerr(stdout);
}
