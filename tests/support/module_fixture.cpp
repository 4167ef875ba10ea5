/*
 * Connects the module linked into the test executable to a real host for the length of one test.
 * The constructor makes a data folder of its own, prepares the host and then loads the module with
 * the host's service function; requests go in through zor_entry, and the destructor deletes the
 * folder.
 */
#include "support/module_fixture.h"

#include <cstdio>
#include <fstream>
#include <random>

namespace zor::test {

std::string block_for(const std::string& text) {
  // Two digits and the terminating NUL: "ABC" becomes "03ABC".
  char digits[3];
  // Two digits hold at most 99; a longer text is a test error, sent as 99.
  std::snprintf(digits, sizeof digits, "%02zu", text.size() > 99 ? std::size_t{99} : text.size());
  return digits + text;
}

ModuleTest::ModuleTest() : host(zor::host::clock_kind::virtual_clock) {
  std::random_device random;
  folder_ = std::filesystem::temp_directory_path() /
            ("zor-test-" + std::to_string(random()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(folder_);
  host.set_data_folder(folder_);
  host.set_recording(true);  // the tests read the record of calls
  zor_load(&zor::host::Host::service, &host);
}

ModuleTest::~ModuleTest() {
  // With an error_code, remove_all reports a failed deletion there instead of throwing out of a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

uint16_t ModuleTest::command(const std::string& text) { return raw(block_for(text)); }

uint16_t ModuleTest::raw(const std::string& block, uint16_t type) {
  return zor_entry(type, block.c_str());
}

uint16_t ModuleTest::request(uint16_t type) { return zor_entry(type, ""); }

void ModuleTest::write_file(const std::string& name, const std::vector<std::string>& lines) {
  std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
  for (const auto& line : lines) out << line << '\n';
}

}  // namespace zor::test
