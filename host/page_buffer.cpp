#include "page_buffer.h"

#include <sys/mman.h>

#include <algorithm>

namespace zor::host {

namespace {

constexpr std::size_t PAGE = 4096;
constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

// Whole pages, whole huge pages from one huge page on.
std::size_t rounded(std::size_t bytes) {
  const std::size_t unit = bytes >= HUGE_PAGE ? HUGE_PAGE : PAGE;
  return (bytes + unit - 1) / unit * unit;
}

}  // namespace

bool page_buffer::reserve(std::size_t bytes) {
  bytes = std::max(bytes, size_);
  // Kept while it is no more than twice what is asked for (and a huge page).
  if (capacity_ >= bytes && capacity_ <= 2 * bytes + HUGE_PAGE) return true;
  const std::size_t capacity = rounded(std::max<std::size_t>(bytes, 1));
  void* memory = data_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                       : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  // Only advice: without huge pages the buffer works the same, more slowly.
  if (capacity >= HUGE_PAGE) ::madvise(memory, capacity, MADV_HUGEPAGE);
  data_ = static_cast<char*>(memory);
  capacity_ = capacity;
  return true;
}

void page_buffer::release() {
  if (data_) ::munmap(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace zor::host
