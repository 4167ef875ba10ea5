// Without libFuzzer the fuzz target replays its seed corpus: every file
// under the folders given, in name order, through the same entry.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path root(argv[i]);
    // A file given by itself is taken as it is; anything else is walked as a folder.
    if (std::filesystem::is_regular_file(root)) {
      inputs.push_back(root);
      continue;
    }
    // With an error code, a root that cannot be opened gives an end iterator instead of throwing,
    // so the loop is skipped and the test after it reports the failure.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    if (error) {
      std::fprintf(stderr, "replay: cannot read %s: %s\n", argv[i], error.message().c_str());
      return 2;
    }
  }
  std::sort(inputs.begin(), inputs.end());
  // Nothing to replay counts as a failure, so that a wrong or empty folder cannot pass.
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs found\n");
    return 2;
  }
  // A broken property aborts inside the entry, so the closing message is reached only when all
  // inputs held.
  for (const auto& path : inputs) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("replay: %zu inputs, every property held\n", inputs.size());
  return 0;
}
