#include "postgres_plugin.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace zor::zorhost {
namespace {

using open_function = host::store* (*)(const char*);

// The plugin beside this zorhost in the build tree (recognised by its
// CMakeCache.txt, as module_library.cpp does), else in the installed
// plugin folder beside this zorhost's prefix, else in the one it was
// built for.
std::vector<std::filesystem::path> plugin_places() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path above = self.parent_path().parent_path();
  std::vector<std::filesystem::path> places;
  if (!self.empty() && std::filesystem::exists(above / "CMakeCache.txt", ec))
    places.push_back(self.parent_path() / "postgres.so");
  if (!self.empty()) places.push_back(above / ZOR_INSTALL_PLUGINDIR / "postgres.so");
  places.push_back(std::filesystem::path(ZOR_INSTALL_FULL_PLUGINDIR) / "postgres.so");
  return places;
}

// Loaded once, and kept: the stores' code is the plugin's. Its symbols and
// libpq's are bound lazily, at their first call, since nothing else in
// zorhost uses them and a symbol missing at a call is no concern with
// libraries from the same Debian release.
open_function plugin() {
  static const open_function open = [] {
    std::string tried;
    for (const auto& file : plugin_places()) {
      std::error_code ec;
      if (!std::filesystem::exists(file, ec)) {
        tried += (tried.empty() ? "" : ", ") + file.string();
        continue;
      }
      void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
      if (!handle) {
        const char* why = dlerror();
        throw std::runtime_error("cannot load zorhost's PostgreSQL plugin " + file.string() + ": " +
                                 (why ? why : "unknown"));
      }
      auto found = reinterpret_cast<open_function>(dlsym(handle, "zor_open_postgres_store"));
      if (!found) throw std::runtime_error(file.string() + " is not zorhost's PostgreSQL plugin");
      return found;
    }
    throw std::runtime_error("zorhost's PostgreSQL plugin is not installed; tried " + tried);
  }();
  return open;
}

}  // namespace

std::shared_ptr<host::store> open_postgres_store(const std::string& conninfo) {
  return std::shared_ptr<host::store>(plugin()(conninfo.c_str()));
}

}  // namespace zor::zorhost
