// One built shared library opened with dlopen, with its two exports.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "zor/module.h"

namespace zor::test {

struct loaded_module {
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps the
  // equally named exports of two loaded libraries apart.
  explicit loaded_module(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) {
      ADD_FAILURE() << dlerror();
      // Both pointers stay null, so ready() is false.
      return;
    }
    load = reinterpret_cast<decltype(load)>(dlsym(handle, "zor_load"));
    entry = reinterpret_cast<decltype(entry)>(dlsym(handle, "zor_entry"));
    EXPECT_NE(load, nullptr);
    EXPECT_NE(entry, nullptr);
  }
  ~loaded_module() {
    if (handle) dlclose(handle);
  }
  // A copy would close the same handle a second time.
  loaded_module(const loaded_module&) = delete;
  loaded_module& operator=(const loaded_module&) = delete;
  bool ready() const { return load && entry; }

  void* handle;
  uint16_t (*load)(zor_service, void*) = nullptr;
  uint16_t (*entry)(uint16_t, const char*) = nullptr;
};

}  // namespace zor::test
