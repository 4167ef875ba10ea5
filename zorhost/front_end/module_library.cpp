/*
 * Finds a module's shared library on disk, loads it and connects it to the host.
 * module_search_path lists the folders, find_module turns a module name into a file in one of
 * them, and the constructor opens that file and runs its zor_load before any request can reach
 * zor_entry. Failures to find or load a module are thrown as load_error.
 */
#include "module_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "zor/module.h"

namespace zor::zorhost {

module_library::module_library(std::string name, std::filesystem::path file, host::Host& host)
    : name_(std::move(name)), file_(std::move(file)) {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) {
    throw load_error("cannot load module " + file_.string() + ": no such file");
  }
  // RTLD_LOCAL keeps the two modules' symbols apart; each has its own data.
  handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    throw load_error("cannot load module " + file_.string() + ": " + (why ? why : "unknown"));
  }
  auto load = reinterpret_cast<uint16_t (*)(zor_service, void*)>(dlsym(handle_, "zor_load"));
  entry_ = reinterpret_cast<entry_function>(dlsym(handle_, "zor_entry"));
  if (!load || !entry_) {
    // The destructor does not run when a constructor throws, so the handle has to be closed here.
    dlclose(handle_);
    throw load_error("cannot load module " + file_.string() +
                     ": it does not export zor_load and zor_entry");
  }
  load(&host::Host::service, &host);
}

// Once the library is closed entry_ may point at unmapped code, so no request may be running or
// follow. Copying is deleted, which keeps two objects from closing one handle.
module_library::~module_library() { dlclose(handle_); }

std::vector<std::filesystem::path> module_search_path(
    const std::optional<std::filesystem::path>& module_dir) {
  std::vector<std::filesystem::path> search;
  // Keeps the first place of a folder listed twice; paths are compared as written, not resolved.
  auto add = [&search](const std::filesystem::path& folder) {
    if (!folder.empty() && std::find(search.begin(), search.end(), folder) == search.end())
      search.push_back(folder);
  };
  if (module_dir) add(*module_dir);
  if (const char* path = std::getenv("ZOR_MODULE_PATH")) {
    std::string list = path;
    // With "a:b" the passes start at 0 and 2, and the next start, 4, is past the size of 3 and
    // ends the loop.
    for (std::size_t start = 0; start <= list.size();) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      add(list.substr(start, end - start));  // an empty entry is skipped
      start = end + 1;
    }
  }
  std::error_code ec;
  // If the link cannot be read, self stays empty and both folders derived from it are left out;
  // the configured folder is still added.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // <prefix>/bin/zorhost, or <build>/zorhost/zorhost beside <build>/module.
  // The build tree is recognised by its CMakeCache.txt rather than by a path
  // compiled in, so an installed zorhost names no build folder at all.
  std::filesystem::path above = self.parent_path().parent_path();
  if (!self.empty() && std::filesystem::exists(above / "CMakeCache.txt", ec)) add(above / "module");
  if (!self.empty()) add(above / ZOR_INSTALL_MODULEDIR);
  add(ZOR_INSTALL_FULL_MODULEDIR);
  return search;
}

std::filesystem::path find_module(const std::string& name_or_path,
                                  const std::vector<std::filesystem::path>& search) {
  std::string lower = name_or_path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Anything else is handed back as written, without a look at the disk; the constructor reports a
  // file that does not exist.
  if (lower != "panelmod" && lower != "utilmod") return name_or_path;
  std::string tried;
  std::error_code ec;
  // Folder order outweighs the suffix: a plain .so in an earlier folder is taken before a .so.1 in
  // a later one.
  for (const auto& folder : search) {
    // The versioned name first: an installed system has no unversioned link
    // unless the development package is there too.
    for (const char* suffix : {".so.1", ".so"}) {
      std::filesystem::path file = folder / ("lib" + lower + suffix);
      if (std::filesystem::exists(file, ec)) return file;
      tried += (tried.empty() ? "" : ", ") + file.string();
    }
  }
  throw load_error("cannot find module " + name_or_path + "; tried " +
                   (tried.empty() ? std::string("no folder") : tried));
}

const char* module_search_text() {
  return R"(Modules loaded by name (zor.load("panelmod")) are looked for, as
lib<name>.so.1 or lib<name>.so, in: the folder of --module-dir; each folder of
ZOR_MODULE_PATH (colon-separated); the build tree, when this zorhost is the
one built there; the installed module folder, beside this zorhost's prefix
or else )" ZOR_INSTALL_FULL_MODULEDIR R"(. A path given to zor.load is
loaded as it is. A module that is not found names every place tried.
)";
}

}  // namespace zor::zorhost
