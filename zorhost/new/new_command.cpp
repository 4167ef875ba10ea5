/*
 * Writes the starter folder for a new panel, named by the one command line argument. It goes over
 * STARTER_FILES twice: the first pass only looks for names already taken and the second writes, so
 * a clash on the last name still leaves the folder untouched. Failures go to standard error and
 * return EXIT_ERROR; success prints the commands to try next.
 */
#include "new_command.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "options.h"
#include "starter_folder.h"

namespace zor::zorhost {

int run_new(int argc, char** argv) {
  std::string target;
  CLI::App app("zorhost new: makes a starter data folder for a new panel (a help file with the "
               "operator's messages and one field, a script, an events file, a README)",
               "zorhost new");
  app.add_option("folder", target, "the folder to make (it must not hold any of the files)")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 throws for --help too; exit prints the text and gives 0 for it, so only real mistakes
    // become EXIT_ERROR.
    int status = app.exit(e);
    return status == 0 ? 0 : EXIT_ERROR;
  }
  const std::filesystem::path folder = target;
  // A file already there is someone's work: nothing is written over.
  for (const starter_file& f : STARTER_FILES) {
    std::error_code ec;
    if (std::filesystem::exists(folder / f.name, ec)) {
      std::cerr << "zorhost new: " << (folder / f.name).string() << " is there already; nothing was written\n";
      return EXIT_ERROR;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::cerr << "zorhost new: cannot make " << target << ": " << ec.message() << "\n";
    return EXIT_ERROR;
  }
  for (const starter_file& f : STARTER_FILES) {
    std::ofstream out(folder / f.name, std::ios::binary);
    out << f.text;
    // Flushing brings a full disk to light here; the destructor would swallow the error.
    if (!out.flush()) {
      std::cerr << "zorhost new: cannot write " << (folder / f.name).string() << "\n";
      return EXIT_ERROR;
    }
  }
  std::cout << "zorhost new: made " << target << "; try:\n"
            << "  zorhost check " << target << "\n"
            << "  cd " << target << " && zorhost panel.lua --headless --events panel.events\n";
  return 0;
}

}  // namespace zor::zorhost
