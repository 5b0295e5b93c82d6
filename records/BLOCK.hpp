// Working storage of the tree builders, the loader and the branch conversion:
// a zero-filled block that is freed on every return path. A refused allocation
// is a null block, which the caller turns into its documented message.
#pragma once

#include <cstddef>
#include <cstdlib>

template <class T>
class Block {
  T* p_;

 public:
  explicit Block(std::size_t n) : p_(static_cast<T*>(std::calloc(n == 0 ? 1 : n, sizeof(T)))) {}
  ~Block() { std::free(p_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  explicit operator bool() const { return p_ != nullptr; }
  T* get() const { return p_; }
  T& operator[](std::size_t i) const { return p_[i]; }
};

// The trial allocation: one request of a stage's whole need, released at once.
// The block passes through a volatile pointer: a malloc whose block is freed
// unused is otherwise removed by Clang, and the trial always succeeds.
inline bool trial_allocation(std::size_t size_heap) {
  void* volatile trial = std::malloc(size_heap == 0 ? 1 : size_heap);
  if (trial == nullptr) return false;
  std::free(trial);
  return true;
}
