// The programs' allocator: every C++ allocation carries its size in front of
// it, so what the program's thread holds can be counted into the DOS heap
// whose free part a program reports (dosfile.h). Linked into the programs
// only; tests and tools keep the standard allocator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "dosfile.h"

namespace {

struct alignas(alignof(std::max_align_t)) Header {
  std::size_t size;
  bool counted;
};

void* allocate(std::size_t n) noexcept {
  if (n > SIZE_MAX - sizeof(Header)) return nullptr;  // the header would wrap the size
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + n));
  if (!h) return nullptr;
  h->size = n;
  h->counted = kvx::dosHeapCounts();
  if (h->counted) kvx::dosHeapCount(static_cast<int64_t>(n));
  return h + 1;
}

void release(void* p) noexcept {
  if (!p) return;
  Header* h = static_cast<Header*>(p) - 1;
  if (h->counted) kvx::dosHeapCount(-static_cast<int64_t>(h->size));
  std::free(h);
}

void* allocateOrThrow(std::size_t n) {
  void* p = allocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return allocateOrThrow(n); }
void* operator new[](std::size_t n) { return allocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
