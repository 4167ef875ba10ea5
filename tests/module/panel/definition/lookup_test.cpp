// The bisection over record images, and the help-file and verification-file
// lookups through the host's LoadFile.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "definition_fixture.h"
#include "frame/host_services.h"
#include "panel/definition/lookup.h"

namespace zor::test {
namespace {

// An image of exactly the records' bytes, each ended by a NUL unless
// `last_nul` is false; heap storage of that exact size, so a read past the
// end is caught by the address sanitizer.
std::vector<char> image_of(const std::vector<std::string>& records, bool last_nul = true) {
  std::vector<char> image;
  for (const auto& r : records) {
    image.insert(image.end(), r.begin(), r.end());
    image.push_back('\0');
  }
  if (!last_nul && !image.empty()) image.pop_back();
  image.shrink_to_fit();
  return image;
}

// The record found as a text bounded by the image, or "<none>".
std::string found(const std::vector<char>& image, const char* key, int width) {
  const char* r = search_records(image.data(), static_cast<uint32_t>(image.size()), key, width);
  if (r == nullptr) return "<none>";
  return std::string(r, record_length(image.data(), static_cast<uint32_t>(image.size()), r));
}

TEST(RecordSearch, EveryRecordOfAnOrderedImage) {
  // Twenty records of all different lengths; every one is found by its key.
  std::vector<std::string> records;
  for (std::size_t n = 1; n <= 20; ++n) {
    char key[8];
    std::snprintf(key, sizeof key, "%04zu", n);
    records.push_back(std::string(key) + " " + std::string((n * 7) % 23, char('a' + n)));
  }
  for (bool last_nul : {true, false}) {
    auto image = image_of(records, last_nul);
    for (const auto& r : records) {
      SCOPED_TRACE(r + (last_nul ? "" : " (no final NUL)"));
      EXPECT_EQ(found(image, r.substr(0, 4).c_str(), 4), r);
      EXPECT_EQ(found(image, r.c_str(), 0), r);
    }
    EXPECT_EQ(found(image, "0000", 4), "<none>");
    EXPECT_EQ(found(image, "0021", 4), "<none>");
  }
}

TEST(RecordSearch, Comparisons) {
  struct search_case {
    std::vector<std::string> records;
    const char* key;
    int width;
    std::string expected;
  };
  const search_case cases[] = {
      {{"1234", "12345"}, "1234", 0, "1234"},
      {{"1234", "12345"}, "12345", 0, "12345"},
      {{"1234", "12345"}, "123", 0, "<none>"},
      {{"1234", "12345"}, "12346", 0, "<none>"},
      // A record of the key alone; a key of width 4 against longer records.
      {{"0011 x", "0012", "0013 y"}, "0012", 4, "0012"},
      {{"0011 x", "0012 twelve", "0013 y"}, "0012", 4, "0012 twelve"},
      // A record shorter than the key width orders before it.
      {{"001", "0012 z"}, "0012", 4, "0012 z"},
      // Bytes compare unsigned: 0xE9 sorts after 'z'.
      {{"abc", "zed", "\xE9t\xE9"}, "\xE9t\xE9", 0, "\xE9t\xE9"},
      {{"A B", "A b"}, "A b", 0, "A b"},
      {{"A B", "A b"}, "a b", 0, "<none>"},
      {{}, "x", 0, "<none>"},
      {{""}, "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(found(image_of(c.records), c.key, c.width), c.expected);
  }
}

// Images beyond 65,535 bytes: offsets are 32 bits wide.
TEST(RecordSearch, LargeImage) {
  std::vector<std::string> records;
  for (int n = 0; n < 30000; ++n) {
    char value[16];
    std::snprintf(value, sizeof value, "V%06d", n * 3);
    records.emplace_back(value);
  }
  auto image = image_of(records);
  ASSERT_GT(image.size(), 200000u);
  for (std::size_t n : std::initializer_list<std::size_t>{0, 1, 14999, 15000, 29998, 29999}) {
    EXPECT_EQ(found(image, records[n].c_str(), 0), records[n]);
  }
  EXPECT_EQ(found(image, "V000001", 0), "<none>");
  EXPECT_EQ(found(image, "W", 0), "<none>");
}

// Out of order, without a final NUL, empty: never outside the image, and
// whatever is returned is a record equal to the key.
TEST(RecordSearch, MalformedImagesStayInside) {
  const std::vector<std::vector<std::string>> images = {
      {"0009 z", "0001 a", "0005 m", "0002", "0007 q"},
      {"0003 long record without a final NUL"},
      {"", "", ""},
      {"0001"},
  };
  for (const auto& records : images) {
    for (bool last_nul : {true, false}) {
      auto image = image_of(records, last_nul);
      for (const char* key : {"0001", "0002", "0003", "0005", "0009", "9999", ""}) {
        std::string r = found(image, key, 4);
        if (r != "<none>") {
          EXPECT_EQ(r.substr(0, 4), std::string(key).substr(0, 4));
        }
      }
    }
  }
  EXPECT_EQ(search_records(nullptr, 0, "0001", 4), nullptr);
  char one = '0';
  EXPECT_EQ(search_records(&one, 0, "0", 0), nullptr);
  EXPECT_EQ(search_records(&one, 1, "0", 0), &one);
}

class LookupTest : public DefinitionTest {};

TEST_F(LookupTest, NumberedRecordsOfTheHelpFile) {
  std::vector<std::string> lines;
  for (std::size_t n = 1; n <= 20; ++n) {
    char key[8];
    std::snprintf(key, sizeof key, "%04zu", n);
    lines.push_back(n == 12 ? std::string(key) : std::string(key) + " text " + std::string(n, '#'));
  }
  write_file("HELP.VAL", lines);
  for (std::size_t n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    const char* r = find_numbered_record("HELP.VAL", static_cast<int16_t>(n), 4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r), lines[n - 1]);
  }
  // Record 12 is the four digits alone: found, with an empty text.
  EXPECT_EQ(std::strlen(find_numbered_record("HELP.VAL", 12, 4)), 4u);
  EXPECT_EQ(find_numbered_record("HELP.VAL", 21, 4), nullptr);
  EXPECT_EQ(find_numbered_record("HELP.VAL", -1, 4), nullptr);
  // Wider keys than five characters are limited to five.
  write_file("WIDE.VAL", {"00007 seven"});
  EXPECT_STREQ(find_numbered_record("WIDE.VAL", 7, 9), "00007 seven");
  EXPECT_EQ(find_numbered_record("MISSING.VAL", 1, 4), nullptr);
}

TEST_F(LookupTest, ValueRecordsAndTheListRule) {
  write_file("B_LIST.VAL", {"1234", "12345", "ABC"});
  struct value_case {
    const char* file;
    const char* value;
    uint16_t status;
    uint16_t present_rule;  // mode '3'
    uint16_t absent_rule;   // mode '2'
  };
  const value_case cases[] = {
      {"B_LIST.VAL", "1234", VALUE_FOUND, 0, 1},
      {"B_LIST.VAL", "12345", VALUE_FOUND, 0, 1},
      {"B_LIST.VAL", "123", VALUE_NOT_FOUND, 1, 0},
      {"B_LIST.VAL", "abc", VALUE_NOT_FOUND, 1, 0},
      {"B_NONE.VAL", "1234", FILE_NOT_AVAILABLE, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.value);
    uint16_t status = 99;
    const char* r = find_value_record(c.file, c.value, &status);
    EXPECT_EQ(status, c.status);
    if (c.status == VALUE_FOUND) {
      EXPECT_STREQ(r, c.value);
    } else {
      EXPECT_EQ(r, nullptr);
    }
    EXPECT_EQ(check_value_list(c.file, '3', c.value), c.present_rule);
    EXPECT_EQ(check_value_list(c.file, '2', c.value), c.absent_rule);
  }
}

// A host that hands out an image whose last record has no NUL: the lookups
// give a NUL-ended record all the same and read nothing past the image.
struct unended_host {
  zor::host::Host* host;
  std::vector<char> image;
  static void service(void* self, uint16_t number, zor_frame* frame) {
    auto* me = static_cast<unended_host*>(self);
    if (number != ZOR_LOAD_FILE) return zor::host::Host::service(me->host, number, frame);
    *static_cast<const char**>(frame->arg[1].addr) = me->image.data();
    *static_cast<uint32_t*>(frame->arg[2].addr) = static_cast<uint32_t>(me->image.size());
    frame->result = 0;
  }
};

TEST_F(LookupTest, LastRecordWithoutItsNul) {
  unended_host fake{&host, image_of({"0001 one", "0002 two"}, false)};
  zor::bind_host(&unended_host::service, &fake);
  EXPECT_STREQ(find_numbered_record("ANY", 2, 4), "0002 two");
  EXPECT_STREQ(find_numbered_record("ANY", 1, 4), "0001 one");
  uint16_t status = 99;
  EXPECT_STREQ(find_value_record("ANY", "0002 two", &status), "0002 two");
  EXPECT_EQ(status, VALUE_FOUND);
  zor::bind_host(&zor::host::Host::service, &host);
}

}  // namespace
}  // namespace zor::test
