#include "check/verification_files.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "gs1_checks.h"

namespace zor::zorhost::check {
namespace {

bool is_file_rule(char type) { return type == 'I' || type == 'i' || type == 'E' || type == 'e'; }

// VERF= names the file without ".VAL", except that a one-character name is
// the file's whole name (as the panel's validation forms it).
std::string file_name(const zor::field& f) {
  return std::strlen(f.verify_file) == 1 ? f.verify_file : std::string(f.verify_file) + ".VAL";
}

// The file of the folder a name means, letter case aside, as the host finds it.
std::filesystem::path resolve(const std::filesystem::path& folder, const std::string& name) {
  if (std::filesystem::is_regular_file(folder / name)) return folder / name;
  std::vector<std::filesystem::path> matches;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string candidate = entry.path().filename().string();
    if (candidate.size() == name.size() &&
        std::equal(candidate.begin(), candidate.end(), name.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }) &&
        entry.is_regular_file()) {
      matches.push_back(entry.path());
    }
  }
  std::sort(matches.begin(), matches.end());
  return matches.empty() ? std::filesystem::path() : matches.front();
}

}  // namespace

void check_verification_files(const std::filesystem::path& folder, const std::string& shown_folder,
                              const help_file& help, const panel_definition& panel, sandbox& sb,
                              findings& out) {
  std::set<std::string> checked;
  for (const defined_field& d : panel.fields) {
    if (d.f.verify_file[0] == '\0' || !is_file_rule(d.f.verify_type)) continue;
    const std::string name = file_name(d.f);
    // The host answers these names itself, without a file.
    if (name == host::GS1_CHECK_FILE || name == host::GS1_DATE_FILE) continue;
    if (!sb.file_exists(name)) {
      const std::string text = "field " + std::to_string(d.number) + ": the verification file " + name +
                               " is not in the data folder";
      if (d.f.verify_mandatory == 1) {
        out.error(help.file.shown, d.line, text + ": every value is refused with message 7");
      } else {
        out.warning(help.file.shown, d.line, text + ": its values go unchecked");
      }
      continue;
    }
    const std::filesystem::path path = resolve(folder, name);
    if (path.empty() || !checked.insert(path.filename().string()).second) continue;
    const std::string shown = shown_folder.empty() ? path.filename().string()
                                                   : shown_folder + "/" + path.filename().string();
    // The module halves a B_ file itself; every other one zorhost answers for.
    const lookup by = std::strncmp(d.f.verify_file, "B_", 2) == 0 ? lookup::bisection : lookup::any_order;
    if (auto file = read_record_file(path, shown)) check_order(*file, 0, by, out);
  }
}

}  // namespace zor::zorhost::check
