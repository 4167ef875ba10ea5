// The key map box: the keys and the status in a box the size of the panel
// screen, which Ctrl-K shows where there is no room for a help line (a
// 40x25 terminal, a hand-held's browser).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zor::zorhost {

// The box as the panel screen's rows, each as wide as the screen: every
// binding with its keys, then the status (wrapped onto two lines at most).
std::vector<std::string> key_map_box(std::string_view status);

}  // namespace zor::zorhost
