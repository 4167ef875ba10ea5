#include "panel/definition/lookup.h"

#include <cstring>

#include "frame/host_services.h"

namespace zor {

namespace {

// A last record whose NUL lies outside the image is handed out as a copy, so
// that no caller reads past the image to find its end. Only a malformed image
// needs it; a longer record is cut here.
char unended_record[256];

// -1, 0 or 1 as the key orders before, equal to or after the record at
// `record`; a record ends at its NUL or at `end`. `width` > 0 compares at most
// that many characters.
int compare_key(const char* key, const char* record, const char* end, int width) {
  auto k = reinterpret_cast<const unsigned char*>(key);
  auto r = reinterpret_cast<const unsigned char*>(record);
  auto e = reinterpret_cast<const unsigned char*>(end);
  for (int i = 0; width == 0 || i < width; ++i, ++k, ++r) {
    unsigned rc = r < e ? *r : 0u;
    if (*k != rc) return *k < rc ? -1 : 1;
    if (*k == 0) return 0;
  }
  return 0;
}

// The record reference for a caller: the record itself when its NUL is
// inside the image, otherwise a NUL-ended copy.
const char* handed_out(const char* image, uint32_t size, const char* record) {
  if (record == nullptr) return nullptr;
  uint32_t length = record_length(image, size, record);
  if (static_cast<uint32_t>(record - image) + length < size) return record;
  uint32_t n = length < sizeof unended_record - 1 ? length : sizeof unended_record - 1;
  std::memcpy(unended_record, record, n);
  unended_record[n] = '\0';
  return unended_record;
}

}  // namespace

uint32_t record_length(const char* image, uint32_t size, const char* record) {
  uint32_t start = static_cast<uint32_t>(record - image);
  const void* nul = std::memchr(record, '\0', size - start);
  return nul == nullptr ? size - start : static_cast<uint32_t>(static_cast<const char*>(nul) - record);
}

const char* search_records(const char* image, uint32_t size, const char* key, int key_width) {
  if (image == nullptr) return nullptr;
  const char* end = image + size;
  uint32_t lo = 0;
  uint32_t hi = size;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    // Back up to the start of the record holding byte mid; lo is always a
    // record start, so this never passes it.
    uint32_t s = mid;
    while (s > 0 && image[s - 1] != '\0') --s;
    int order = compare_key(key, image + s, end, key_width);
    if (order == 0) return image + s;
    if (order < 0) {
      hi = s;
    } else {
      // Past the record and its NUL; a last record without its NUL ends the
      // part at the image end (no 32-bit overflow at the largest sizes).
      uint32_t next = s + record_length(image, size, image + s);
      lo = next < size ? next + 1 : size;
    }
  }
  return nullptr;
}

const char* find_numbered_record(const char* file, int16_t number, int key_width) {
  if (key_width > 5) key_width = 5;
  if (key_width < 1) key_width = 1;
  char key[6];
  // Zero-padded on the left to key_width; a number that does not fit (or a
  // negative one) is the key of no record.
  int n = number;
  if (n < 0) return nullptr;
  for (int i = key_width - 1; i >= 0; --i) {
    key[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  if (n != 0) return nullptr;
  key[key_width] = '\0';

  const char* image = nullptr;
  uint32_t size = 0;
  if (LoadFile(file, &image, &size) != ZOR_LOAD_DONE) return nullptr;
  return handed_out(image, size, search_records(image, size, key, key_width));
}

const char* find_value_record(const char* file, const char* value, uint16_t* status) {
  const char* image = nullptr;
  uint32_t size = 0;
  if (LoadFile(file, &image, &size) != ZOR_LOAD_DONE) {
    if (status != nullptr) *status = FILE_NOT_AVAILABLE;
    return nullptr;
  }
  const char* record = handed_out(image, size, search_records(image, size, value, 0));
  if (status != nullptr) *status = record != nullptr ? VALUE_FOUND : VALUE_NOT_FOUND;
  return record;
}

uint16_t check_value_list(const char* file, char mode, const char* value) {
  uint16_t status = VALUE_NOT_FOUND;
  find_value_record(file, value, &status);
  if (status == FILE_NOT_AVAILABLE) return FILE_NOT_AVAILABLE;
  bool found = status == VALUE_FOUND;
  return found == (mode == '3') ? ZOR_VERIFY_VALID : ZOR_VERIFY_NOT_VALID;
}

void load_lookup() { unended_record[0] = '\0'; }

}  // namespace zor
