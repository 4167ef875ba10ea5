// A data-folder file as the modules read it: each line one record, in the
// image the host hands out (records_of), with its line number.
// Help files and verification files alike are kept in ascending byte order:
// the module finds help records and the values of B_ files by bisection;
// zorhost answers for every other verification file whatever its order.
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

// Who finds a record: the module's bisection, or zorhost in any order.
enum class lookup { bisection, any_order };

// Records out of ascending order or repeated. `key_width` 4 compares the
// record numbers of a help file, 0 whole records (verification files). A
// finding names the records the bisection then misses; out of order in a
// file zorhost searches in any order, and a value repeated, are warnings, as
// they change no answer. Records on the `skipped` lines (1-based), already
// reported, are not compared.
void check_order(const record_file& file, int key_width, lookup by, findings& out,
                 const std::set<int>& skipped = {});

}  // namespace zor::zorhost::check
