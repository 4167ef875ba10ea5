// The browser terminal's page (web/terminal.html), built into zorhost so
// that the server needs no file beside it.
#pragma once

#include <string_view>

namespace zor::zorhost {

std::string_view terminal_page();

}  // namespace zor::zorhost
