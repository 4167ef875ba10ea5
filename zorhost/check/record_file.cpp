/*
 * Reads a data-folder file into two parallel forms, the NUL-ended image the lookup searches and a
 * list of records, then reports records that repeat or stand out of order. The order check first
 * searches the image for every record's own key, so that a finding can name the actual misses. It
 * then walks the list once in file order, index plus one being the line number.
 */
#include "check/record_file.h"

#include <fstream>
#include <map>
#include <sstream>

#include "panel/definition/lookup.h"
#include "record_cutter.h"

namespace zor::zorhost::check {
namespace {

std::string key_of(const std::string& record, int key_width) {
  // A record shorter than the width is its own key, as substr from 0 cannot throw.
  return key_width > 0 ? record.substr(0, static_cast<size_t>(key_width)) : record;
}

// Record keys as quoted in findings: a help record by its number, a value in
// quotes.
std::string shown_key(const std::string& key, int key_width) {
  return key_width > 0 ? key : "'" + key + "'";
}

}  // namespace

std::optional<record_file> read_record_file(const std::filesystem::path& path, std::string shown) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream contents;
  contents << in.rdbuf();
  if (in.bad()) return std::nullopt;
  record_file f;
  f.shown = std::move(shown);
  f.image = host::records_of(contents.str());
  for (size_t at = 0; at < f.image.size();) {
    // The string ends at the record's NUL, so every record must have one; stepping size + 1 passes
    // it, and an empty record still keeps its place in the line count.
    std::string record(&f.image[at]);
    at += record.size() + 1;
    f.records.push_back(std::move(record));
  }
  return f;
}

void check_order(const record_file& file, int key_width, lookup by, findings& out,
                 const std::set<int>& skipped) {
  // What the module's lookup finds for each record's own key.
  std::vector<std::string> missed;
  for (const std::string& record : file.records) {
    const std::string key = key_of(record, key_width);
    const char* found = search_records(file.image.data(), static_cast<uint32_t>(file.image.size()),
                                       key.c_str(), key_width);
    if (found == nullptr) missed.push_back(shown_key(key, key_width));
  }
  std::string misses;
  for (const std::string& m : missed) misses += (misses.empty() ? "" : ", ") + m;

  // The misses are told once, at the first record out of place.
  std::string consequence;
  if (by == lookup::bisection) {
    if (!missed.empty()) consequence = "; the lookup then misses " + misses;
  } else {
    consequence = "; zorhost finds every value whatever the order";
    if (!missed.empty()) consequence += ", a host that halves the file misses " + misses;
  }
  std::map<std::string, int> first_line;
  const std::string* before = nullptr;
  for (size_t i = 0; i < file.records.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    // A skipped line neither counts as a first occurrence nor becomes the record the next one is
    // compared with.
    if (skipped.count(line)) continue;
    const std::string key = key_of(file.records[i], key_width);
    auto [seen, fresh] = first_line.emplace(key, line);
    if (!fresh) {
      const std::string text = "record " + shown_key(key, key_width) + " repeats the one on line " +
                               std::to_string(seen->second);
      // Two help records of one number hold different texts; a value twice is the same value.
      if (key_width > 0) {
        out.error(file.shown, line, text + ": the lookup finds only one of them");
      } else {
        out.warning(file.shown, line, text + "; once is enough");
      }
      continue;
    }
    if (before != nullptr && key < *before) {
      const std::string text = "record " + shown_key(key, key_width) +
                               " is out of ascending order (after " + shown_key(*before, key_width) +
                               ")" + consequence;
      if (by == lookup::bisection) {
        out.error(file.shown, line, text);
      } else {
        out.warning(file.shown, line, text);
      }
      consequence.clear();
    }
    // The next record is compared with this one even if this one was out of place: of 0100, 0300,
    // 0200, 0250 only 0200 is reported. The pointer stays valid because later inserts do not move
    // a map's keys.
    before = &seen->first;
  }
}

}  // namespace zor::zorhost::check
