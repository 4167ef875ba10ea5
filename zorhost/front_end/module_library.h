// One module shared library: loaded with dlopen, started with zor_load, and
// called through its zor_entry for every request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

// The folders a module loaded by name is looked for in, in this order:
// `module_dir` (--module-dir), each folder of ZOR_MODULE_PATH (colon-
// separated), the build tree's module folder when this program is the one
// built there, and the installed module folder (beside this program's
// prefix, then the one it was configured for).
std::vector<std::filesystem::path> module_search_path(
    const std::optional<std::filesystem::path>& module_dir);

// "panelmod" or "utilmod" (any letter case) name a module, found as
// lib<name>.so.1 or lib<name>.so in the first folder of `search` that holds
// one; anything with a '/' or ending in ".so" is a path. Throws load_error
// naming every place tried when no folder holds the module.
std::filesystem::path find_module(const std::string& name_or_path,
                                  const std::vector<std::filesystem::path>& search);

// What `--help` says of the search order.
const char* module_search_text();

}  // namespace zor::zorhost
