// The files of the starter folder that zorhost new writes: their names and
// texts.
#pragma once

#include <string_view>

namespace zor::zorhost {

struct starter_file {
  std::string_view name;
  std::string_view text;
};

extern const starter_file STARTER_FILES[4];

}  // namespace zor::zorhost
