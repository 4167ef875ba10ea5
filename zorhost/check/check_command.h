// zorhost check [FOLDER | FILE] [--json] [--codes]: checks a data folder the
// way a compiler checks source. Exit 0 clean, 1 findings, 2 cannot run.
#pragma once

namespace zor::zorhost {

int run_check(int argc, char** argv);

}  // namespace zor::zorhost
