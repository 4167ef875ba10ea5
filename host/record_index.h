// Which texts are whole records of a file image: an open-addressing hash
// table over the image's records, built in one pass and answering with one
// hash and, for a present value, one compare.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zor::host {

class record_index {
 public:
  // Indexes every record of `image` (NUL-ended records, as the file cache
  // keeps them). The image must stay unchanged while the index is used.
  void build(const std::vector<char>& image);
  void clear();
  bool built() const { return !slots_.empty(); }  // build() makes at least 16 slots

  bool contains(std::string_view value) const;

 private:
  // A record by its offset in the image, with its hash kept so that most
  // slots of other records are passed over without a compare.
  struct slot {
    uint32_t offset;
    uint32_t hash;
  };
  static constexpr uint32_t EMPTY = UINT32_MAX;

  const char* image_ = nullptr;
  std::vector<slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace zor::host
