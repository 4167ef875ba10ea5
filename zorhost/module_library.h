// One module shared library: loaded with dlopen, started with zor_load, and
// called through its zor_entry for every request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "host.h"

namespace zor::zorhost {

struct load_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class module_library {
 public:
  // Throws load_error naming the file and the loader's reason.
  module_library(std::string name, std::filesystem::path file, host::Host& host);
  ~module_library();
  module_library(const module_library&) = delete;
  module_library& operator=(const module_library&) = delete;

  uint16_t request(uint16_t type, const char* block) const { return entry_(type, block); }
  const std::string& name() const { return name_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  using entry_function = uint16_t (*)(uint16_t, const char*);
  std::string name_;
  std::filesystem::path file_;
  void* handle_ = nullptr;
  entry_function entry_ = nullptr;
};

// "panelmod" or "utilmod" (any letter case) name a module in `module_dir`;
// anything with a '/' or ending in ".so" is a path.
std::filesystem::path module_file(const std::string& name_or_path,
                                  const std::filesystem::path& module_dir);

// The folder of the built modules: the build tree's module folder recorded
// at build time, else the one beside this program's own build folder.
std::filesystem::path default_module_dir();

}  // namespace zor::zorhost
