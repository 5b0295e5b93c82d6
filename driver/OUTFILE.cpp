// Output files whose every write is checked. A full disk must end the run as
// a failure; a file written afresh is replaced only by a complete one (it is
// written to a temporary file in the same directory and renamed over the old
// file), and a file appended to gets back its old end.
#include "driver/OUTFILE.hpp"

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Enough attempts for stale temporaries of killed runs; beyond that the
// directory is taken as unusable.
constexpr int TEMP_ATTEMPTS = 100;

// Links are followed to the file they lead to, so that a link the user made
// (say upgma.tre -> results/run4.tre) keeps pointing at the new tree instead
// of being replaced by a plain file.
fs::path follow_links(const fs::path& name) {
  fs::path path = name;
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

// A temporary beside the final file, created exclusively so that no file of
// the user's is ever overwritten by it.
std::FILE* create_temporary(const std::string& final_name, std::string* temp_name) {
  for (int attempt = 0; attempt < TEMP_ATTEMPTS; ++attempt) {
    *temp_name = final_name + ".tmp";
    if (attempt > 0) *temp_name += std::to_string(attempt);
    std::FILE* stream = std::fopen(temp_name->c_str(), "wx");
    if (stream != nullptr) return stream;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(*temp_name, error))) break;  // not a name clash
  }
  temp_name->clear();
  return nullptr;
}

}  // namespace

int close_output(std::FILE* stream) {
  const bool written = std::ferror(stream) == 0;
  const bool closed = std::fclose(stream) == 0;
  return written && closed ? 0 : 1;
}

int open_replaced_file(const char* name, Outfile* outfile) {
  const fs::path target = follow_links(name);
  outfile->final_name = target.string();
  outfile->temp_name.clear();
  outfile->old_size = -1;
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    // A device or a pipe has nothing to preserve: it is written in place.
    outfile->stream = std::fopen(name, "w");
  } else {
    outfile->stream = create_temporary(outfile->final_name, &outfile->temp_name);
  }
  return outfile->stream != nullptr ? 0 : 1;
}

int open_appended_file(const char* name, Outfile* outfile) {
  outfile->final_name = name;
  outfile->temp_name.clear();
  outfile->old_size = -1;
  outfile->stream = std::fopen(name, "a");
  if (outfile->stream == nullptr) return 1;
  if (std::fseek(outfile->stream, 0, SEEK_END) == 0) outfile->old_size = std::ftell(outfile->stream);
  return 0;
}

int commit_outfile(Outfile* outfile) {
  const int closed = close_output(outfile->stream);
  outfile->stream = nullptr;
  if (outfile->old_size >= 0) {
    // A device has no size to restore; truncate then fails and changes nothing.
    if (closed != 0) (void)::truncate(outfile->final_name.c_str(), outfile->old_size);
    return closed;
  }
  if (outfile->temp_name.empty()) return closed;
  if (closed == 0 && std::rename(outfile->temp_name.c_str(), outfile->final_name.c_str()) == 0) {
    return 0;
  }
  std::remove(outfile->temp_name.c_str());
  return 1;
}
