/*
 * Checks a data folder or a single help file and reports what is wrong with it. The target is
 * resolved to a help file and its folder, the file is read, and a row of checks adds to one shared
 * list of findings. The definitions are checked first, because the panel they yield is what the
 * later checks work from. Findings go to standard output as lines or JSON, while the summary and
 * failures to read go to standard error, so a tool can read the output as it is.
 */
#include "check/check_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <map>

#include "check/field_rules.h"
#include "check/findings.h"
#include "check/help_file.h"
#include "check/help_texts.h"
#include "check/operator_messages.h"
#include "check/panel_definition.h"
#include "check/sandbox.h"
#include "check/verification_files.h"
#include "options.h"
#include "report_codes.h"

namespace zor::zorhost {
namespace {

constexpr const char* HELP_FILE = "HELP.VAL";

// The help file a folder holds, letter case aside, or an empty path.
std::filesystem::path help_file_of(const std::filesystem::path& folder) {
  std::error_code ec;
  // The exact spelling wins where a folder also holds the name in other letter case.
  if (std::filesystem::is_regular_file(folder / HELP_FILE, ec)) return folder / HELP_FILE;
  // A folder that cannot be opened gives an empty walk through ec, and so the empty path.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == HELP_FILE && entry.is_regular_file()) return entry.path();
  }
  return {};
}

}  // namespace

int run_check(int argc, char** argv) {
  std::string target = ".";
  bool json = false;
  bool codes = false;
  CLI::App app("zorhost check: checks a data folder (its help file and verification files) as a "
               "compiler checks source",
               "zorhost check");
  app.footer(
      "\nEach finding is one line FILE:LINE: error|warning: text.\n"
      "Exit status: 0 no findings; 1 findings; 2 the folder or file cannot be read.\n");
  app.add_option("target", target, "the data folder (its HELP.VAL) or a help file (default: .)");
  app.add_flag("--json", json, "the findings as a JSON array, for tools");
  app.add_flag("--codes", codes, "print the table of report codes (Markdown) and end");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 prints the help or the error itself. Asking for help gives 0; its various error
    // numbers are folded into one status.
    int status = app.exit(e);
    return status == 0 ? 0 : EXIT_ERROR;
  }
  if (codes) {
    std::cout << report_codes_markdown();
    return 0;
  }

  std::error_code ec;
  std::filesystem::path given = target;
  std::filesystem::path help_path;
  std::filesystem::path folder;
  if (std::filesystem::is_directory(given, ec)) {
    folder = given;
    help_path = help_file_of(folder);
    if (help_path.empty()) {
      std::cerr << "zorhost check: " << target << " holds no " << HELP_FILE << "\n";
      return EXIT_ERROR;
    }
  } else {
    help_path = given;
    // A bare file name has no parent path, so the folder is then the current one.
    folder = given.has_parent_path() ? given.parent_path() : std::filesystem::path(".");
  }
  // Names in findings start as the user wrote the target, so that each line
  // is a path an editor opens from where the user stands.
  std::string shown_folder = folder.string();
  // With "." the findings read "HELP.VAL:3: ..."; with "data/" they read "data/HELP.VAL:3: ...",
  // the slash not doubled.
  if (shown_folder == ".") shown_folder.clear();
  while (shown_folder.size() > 1 && shown_folder.back() == '/') shown_folder.pop_back();
  const std::string help_name = help_path.filename().string();
  const std::string shown_help = shown_folder.empty() ? help_name : shown_folder + "/" + help_name;

  auto file = check::read_record_file(help_path, shown_help);
  if (!file) {
    std::cerr << "zorhost check: cannot read " << help_path.string() << "\n";
    return EXIT_ERROR;
  }

  check::findings out;
  const check::help_file help = check::read_help_file(std::move(*file), out);
  check::sandbox sb(std::filesystem::absolute(folder), help_name);
  const check::panel_definition panel = check::check_definitions(help, sb, out);
  check::check_layout(help, panel, out);
  check::check_named_records(help, panel, out);
  check::check_operator_messages(help, panel, out);
  check::check_help_texts(help, panel, out);
  check::check_field_rules(help, panel, out);
  check::check_verification_files(folder, shown_folder, help, panel, sb, out);

  const auto all = out.sorted();
  if (json) {
    std::cout << check::as_json(all);
  } else {
    for (const auto& f : all) std::cout << check::as_line(f) << "\n";
  }
  // One summary line a file with findings, so that a warning in a
  // verification file is not told as the help file's.
  std::map<std::string, std::pair<int, int>> counts;  // errors, warnings
  // The file name is the key, so a file enters the map with its first finding, its counts starting
  // at zero.
  for (const auto& f : all) ++(f.level == check::severity::error ? counts[f.file].first : counts[f.file].second);
  // Without findings the help file still gets its line of zeros, which shows that the check ran.
  if (counts.empty()) counts[shown_help] = {0, 0};
  for (const auto& [name, n] : counts) {
    std::cerr << "zorhost check: " << name << ": " << n.first << (n.first == 1 ? " error, " : " errors, ")
              << n.second << (n.second == 1 ? " warning" : " warnings") << "\n";
  }
  // Warnings alone count as findings here, so they too give a status other than 0.
  return all.empty() ? 0 : EXIT_EXPECTATION;
}

}  // namespace zor::zorhost
