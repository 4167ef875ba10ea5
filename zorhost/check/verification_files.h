// The verification files the fields name (VERF=): present in the data folder,
// in ascending order and without repeats.
#pragma once

#include <filesystem>

#include "check/findings.h"
#include "check/help_file.h"
#include "check/panel_definition.h"
#include "check/sandbox.h"

namespace zor::zorhost::check {

// `shown_folder` prefixes the files' names in findings.
void check_verification_files(const std::filesystem::path& folder, const std::string& shown_folder,
                              const help_file& help, const panel_definition& panel, sandbox& sb,
                              findings& out);

}  // namespace zor::zorhost::check
