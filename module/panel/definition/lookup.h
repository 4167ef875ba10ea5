// Lookups in the help file and in verification files, read through LoadFile.
// A file image is a run of NUL-ended records in ascending byte order.
#pragma once

#include <cstdint>

#include "zor/module.h"

namespace zor {

inline constexpr uint16_t VALUE_FOUND = 0;
inline constexpr uint16_t VALUE_NOT_FOUND = 1;
inline constexpr uint16_t FILE_NOT_AVAILABLE = ZOR_VERIFY_NO_FILE;

// Help-file records are numbered 1 to 9999 (four digits).
inline constexpr int FIRST_RECORD = 1;
inline constexpr int LAST_RECORD = 9999;
inline bool is_record_number(int number) { return number >= FIRST_RECORD && number <= LAST_RECORD; }

// Record `number` of `file` by its first `key_width` characters (at most 5,
// every caller passes 4), or nullptr. The reference is valid until the next
// lookup: copy what you need at once. The record is always NUL-ended.
const char* find_numbered_record(const char* file, int16_t number, int key_width = 4);

// The record equal to `value`, or nullptr; status VALUE_FOUND, VALUE_NOT_FOUND
// or FILE_NOT_AVAILABLE (`status` may be null).
const char* find_value_record(const char* file, const char* value, uint16_t* status);

// Mode '3': the value must be present; any other mode: absent. Answers as
// the host's VerifyValue: ZOR_VERIFY_VALID, _NOT_VALID or _NO_FILE.
uint16_t check_value_list(const char* file, char mode, const char* value);

// The bisection over an image of any 32-bit size: key_width > 0 compares the
// first key_width characters of each record with the key, 0 the whole record.
// Never reads outside [image, image + size), also when the last record has no
// NUL inside the size or the records are out of order (a present record may
// then be missed). The result points into the image; a last record without
// its NUL is not ended there (the lookups above hand out a NUL-ended copy).
const char* search_records(const char* image, uint32_t size, const char* key, int key_width);

// The characters of the record at `record` up to its NUL or the image end.
uint32_t record_length(const char* image, uint32_t size, const char* record);

void load_lookup();

}  // namespace zor
