// Bytes like a std::vector<char>'s, without the zeroing, in memory mapped
// from the kernel directly: huge pages where the kernel has them (a 100 MB
// file image is then some 50 page faults, not 25,000, and given back as
// fast), and kept from one version of a file to the next, so that a file
// read again goes into pages already there.
#pragma once

#include <cstddef>
#include <span>

namespace zor::host {

class page_buffer {
 public:
  page_buffer() = default;
  ~page_buffer() { release(); }
  page_buffer(const page_buffer&) = delete;
  page_buffer& operator=(const page_buffer&) = delete;

  // Room for at least `bytes`, the first size() bytes kept and the rest
  // unspecified; memory far beyond what is asked for is given back, so a
  // file that shrank does not keep the pages of its larger version. False
  // when the kernel refuses (the buffer is then as it was).
  bool reserve(std::size_t bytes);
  void release();

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  // At most capacity(); the bytes up to it are what was written there.
  void set_size(std::size_t size) { size_ = size; }
  std::span<const char> bytes() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace zor::host
