// The host script: a Lua 5.4 state with the `zor` table, which loads modules,
// sends them requests and works with the host's variables, screen, input and
// clock. The API is listed in zorhost's --help (script_api_text).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session.h"

struct lua_State;

namespace zor::zorhost {

class module_library;
class script_output;

class script {
 public:
  explicit script(session& s);
  ~script();
  script(const script&) = delete;
  script& operator=(const script&) = delete;

  // Runs the script file to its end. An error comes back as one line:
  // "FILE:LINE: reason".
  std::optional<std::string> run(const std::filesystem::path& file);

  // Used by the Lua functions.
  session& shared() { return s_; }
  module_library& load_module(const std::string& name_or_path);
  const std::filesystem::path& script_dir() const { return script_dir_; }

 private:
  session& s_;
  lua_State* L_;
  std::filesystem::path script_dir_;
  std::vector<std::unique_ptr<module_library>> modules_;
  std::unique_ptr<script_output> output_;  // outlives the Lua state, whose files write into it
};

// The terminal's id in the stores: --terminal-id, else ZOR_TERMINAL_ID, else
// the host name.
const std::string& terminal_id(session& s);
// The id a terminal has without --terminal-id: ZOR_TERMINAL_ID, else the
// host name.
std::string default_terminal_id();

// The script API as lines for --help.
const char* script_api_text();

}  // namespace zor::zorhost
