// The request seeds are named for what they show: <command>_<code> ends with
// the bad-request report of that code on the screen, <command>_valid with no
// bad-request report, <command>_append_too_long with the append report. This
// check runs every such seed through the request scenario and compares, so a
// seed that stops reaching its check (a moved column, a new check before it)
// is caught instead of silently fuzzing something else.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "request_scenario.h"
#include "session.h"

namespace {

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What row 0 must start with after the seed, or "" for a seed whose name
// promises nothing (such as a mix of request types).
std::string expected_start(const std::string& name, bool& valid) {
  valid = ends_with(name, "_valid");
  if (valid) return "";
  if (ends_with(name, "_append_too_long")) return "ZOR append too long:";
  const auto cut = name.rfind('_');
  if (cut == std::string::npos || name.size() - cut != 3) return "";
  return "Bad CZOR(" + name.substr(cut + 1) + "):";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <request seed folder>\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  }
  std::sort(seeds.begin(), seeds.end());
  int checked = 0;
  int wrong = 0;
  for (const auto& path : seeds) {
    const std::string name = path.filename().string();
    bool valid = false;
    const std::string start = expected_start(name, valid);
    if (!valid && start.empty()) continue;
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    if (bytes.empty() || bytes[0] != 'R') {
      std::fprintf(stderr, "%s: not a request scenario seed\n", name.c_str());
      ++wrong;
      continue;
    }
    zor::fuzz::session run;
    zor::fuzz::run_requests(run, reinterpret_cast<const uint8_t*>(bytes.data()) + 1,
                            bytes.size() - 1);
    const std::string top = run.host.row_text(0);
    const bool reported = top.rfind("Bad CZOR(", 0) == 0;
    const bool as_named = valid ? !reported : top.rfind(start, 0) == 0;
    if (!as_named) {
      std::fprintf(stderr, "%s: row 0 shows \"%s\"\n", name.c_str(), top.c_str());
      ++wrong;
    }
    ++checked;
  }
  std::printf("seed check: %d seeds, %d not as named\n", checked, wrong);
  return wrong == 0 && checked > 0 ? 0 : 1;
}
