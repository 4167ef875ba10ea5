// A data-folder file as the modules read it: each line one record, in the
// image the host hands out (file_cache's records_of), with its line number.
// Help files and verification files alike must be in ascending byte order,
// because every lookup bisects.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/findings.h"

namespace zor::zorhost::check {

struct record_file {
  std::string shown;            // the file's name in findings
  std::vector<char> image;      // NUL-ended records
  std::vector<std::string> records;  // the same, one a line
};

// nullopt when the file cannot be read.
std::optional<record_file> read_record_file(const std::filesystem::path& path, std::string shown);

// Records out of ascending order or repeated. `key_width` 4 compares the
// record numbers of a help file, 0 whole records (verification files). A
// finding names the records the module's bisection then misses. Records on
// the `skipped` lines (1-based), already reported, are not compared.
void check_order(const record_file& file, int key_width, findings& out,
                 const std::set<int>& skipped = {});

}  // namespace zor::zorhost::check
