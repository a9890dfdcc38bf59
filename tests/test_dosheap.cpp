// The programs' allocator (platform/hosts/main_dos_heap.cpp), which puts a header
// before every block it hands out.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

// A request the header would wrap past the largest size fails instead of
// handing out a few bytes.
TEST(DosHeap, ARequestTooLargeForTheHeaderFails) {
  for (volatile std::size_t n : {SIZE_MAX, SIZE_MAX - 4, SIZE_MAX - 15}) {
    EXPECT_EQ(::operator new(n, std::nothrow), nullptr) << n;
    EXPECT_THROW(::operator delete(::operator new(n)), std::bad_alloc) << n;
  }
  void* p = ::operator new(100, std::nothrow);
  EXPECT_NE(p, nullptr);
  ::operator delete(p);
}
