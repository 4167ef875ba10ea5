// Who may open a browser session: the secret's file and a guess's
// comparison with it, the host the browser asked for, the WebSocket's
// origin, and a browser's text as the log shows it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zor::zorhost::web {

// The secret on the file's first line; refused when others may read it or
// it is too short to be one.
std::string read_token(const std::filesystem::path& file);
// The same time for every guess of the same length.
bool same_secret(std::string_view given, std::string_view secret);
// The Host header names an address, or one of `names` (as they are, or
// lower case), with or without a port.
bool served_host(std::string_view host, const std::vector<std::string>& names);
// The Origin is this server's own page, at the host the browser asked for.
bool own_origin(std::string_view origin, std::string_view host);
// One line, at most 80 characters.
std::string loggable(std::string_view text);

}  // namespace zor::zorhost::web
