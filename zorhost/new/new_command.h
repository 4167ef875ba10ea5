// zorhost new DIR: a starter data folder for a new panel, which zorhost check
// passes and whose events file runs clean, to be changed into one's own.
#pragma once

namespace zor::zorhost {

int run_new(int argc, char** argv);

}  // namespace zor::zorhost
