// The place of a call, for the File/Line and assertion forms: the standard
// std::source_location where the standard library has it. Clang 14 lacks the
// builtin that libstdc++'s <source_location> needs, and leaves the type out;
// for that compiler alone the same type is given here over the location
// builtins, which GCC and Clang both have. Used as default arguments, they
// name the place of the outermost call, as the standard type does.
#pragma once

#include <source_location>

#if !defined(__cpp_lib_source_location)
namespace std {

struct source_location {
  static constexpr source_location current(unsigned line = __builtin_LINE(),
                                           const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION()) noexcept {
    source_location where;
    where.line_ = line;
    where.file_ = file;
    where.function_ = function;
    return where;
  }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return 0; }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }

 private:
  unsigned line_ = 0;
  const char* file_ = "";
  const char* function_ = "";
};

}  // namespace std
#endif
