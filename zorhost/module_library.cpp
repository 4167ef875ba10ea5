/*
 * Finds the file a module name stands for, loads it and connects it to the host. The constructor
 * either leaves a started library with its entry point resolved, or throws load_error with nothing
 * left open; the handle then stays open until destruction, because entry_ points into the
 * library's code.
 */
#include "module_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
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
    // Read once into a variable, as dlerror clears its message when called.
    const char* why = dlerror();
    throw load_error("cannot load module " + file_.string() + ": " + (why ? why : "unknown"));
  }
  auto load = reinterpret_cast<uint16_t (*)(zor_service, void*)>(dlsym(handle_, "zor_load"));
  entry_ = reinterpret_cast<entry_function>(dlsym(handle_, "zor_entry"));
  if (!load || !entry_) {
    // A constructor that throws gets no destructor call, so the handle must be closed here.
    dlclose(handle_);
    throw load_error("cannot load module " + file_.string() +
                     ": it does not export zor_load and zor_entry");
  }
  load(&host::Host::service, &host);
}

module_library::~module_library() { dlclose(handle_); }

std::filesystem::path module_file(const std::string& name_or_path,
                                  const std::filesystem::path& module_dir) {
  std::string lower = name_or_path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // "PanelMod" gives libpanelmod.so in module_dir; other text is returned with its letter case
  // intact.
  if (lower == "panelmod" || lower == "utilmod") return module_dir / ("lib" + lower + ".so");
  return name_or_path;
}

std::filesystem::path default_module_dir() {
  std::error_code ec;
  std::filesystem::path built = ZOR_BUILT_MODULE_DIR;
  if (std::filesystem::exists(built / "libutilmod.so", ec)) return built;
  // A build tree moved as a whole: <build>/host/zorhost/zorhost and <build>/module/.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // From /b/host/zorhost/zorhost, three parents lead to /b, giving /b/module.
  if (!ec) return self.parent_path().parent_path().parent_path() / "module";
  return built;
}

}  // namespace zor::zorhost
