// A probe loaded into a program with LD_PRELOAD: every thread the program
// starts through pthread_create adds one line to the file named by
// KELVO_THREAD_LOG, and then starts as it would have.
#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  if (const char* log = std::getenv("KELVO_THREAD_LOG"); log != nullptr && *log != '\0') {
    if (std::FILE* out = std::fopen(log, "a")) {
      std::fputs("pthread_create\n", out);
      std::fclose(out);
    }
  }
  static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (next == nullptr) std::abort();
  return next(thread, attributes, start, argument);
}
