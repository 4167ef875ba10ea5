// Calls of Host::service with real frames, as a module makes them. Every
// slot starts filled with a pattern, so a host that reads more of a slot than
// its argument's width sees garbage.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>

#include "host.h"
#include "zor/module.h"

namespace zor::test {

inline zor_slot b(uint8_t v) { zor_slot s; s.raw = 0xA5A5A5A5A5A5A5A5ull; s.byte = v; return s; }
inline zor_slot w(uint16_t v) { zor_slot s; s.raw = 0xA5A5A5A5A5A5A5A5ull; s.word = v; return s; }
inline zor_slot d(uint32_t v) { zor_slot s; s.raw = 0xA5A5A5A5A5A5A5A5ull; s.dword = v; return s; }
inline zor_slot a(const void* p) { zor_slot s; s.raw = 0; s.addr = const_cast<void*>(p); return s; }

inline uint16_t serve(zor::host::Host& host, uint16_t number, std::initializer_list<zor_slot> args = {}) {
  zor_frame frame;
  std::memset(&frame, 0xA5, sizeof frame);
  int k = 0;
  for (const zor_slot& slot : args) frame.arg[k++] = slot;
  zor::host::Host::service(&host, number, &frame);
  return frame.result;
}

// A host on the virtual clock with a data folder of its own, recording its
// calls.
class HostTest : public ::testing::Test {
 protected:
  HostTest() {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() /
              ("zor-host-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(folder_);
    host.set_data_folder(folder_);
    host.set_recording(true);  // the tests read the record of calls
  }
  ~HostTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Writes `bytes` exactly as given.
  void write_bytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  uint16_t load(const char* name, const char** image, uint32_t* size) {
    return serve(host, ZOR_LOAD_FILE, {a(name), a(image), a(size)});
  }

  // The records of a loaded file, or "<not loaded>" when it does not load.
  std::string image_of(const char* name) {
    const char* image = nullptr;
    uint32_t size = 0;
    if (load(name, &image, &size) != 0) return "<not loaded>";
    return std::string(image, size);
  }

  zor::host::Host host{zor::host::clock_kind::virtual_clock};
  std::filesystem::path folder_;
};

}  // namespace zor::test
