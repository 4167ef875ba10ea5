// Where a script's words go. Where the front end keeps a print buffer (the
// terminal, whose screen they would write over, and the browser session),
// print, io.write, io.stdout and io.stderr all go into it, in the order
// written, shown once the terminal is given back. zor.log(text) is for the
// developer and never reaches the panel: the --log file, else standard
// error when headless, else nowhere.
#pragma once

#include <cstdio>

#include "session.h"

struct lua_State;

namespace zor::zorhost {

class script_output {
 public:
  // Opens the log file (appended to) and the buffer's stream; adds zor.log
  // to the table on top of the stack.
  script_output(lua_State* L, session& s);
  ~script_output();
  script_output(const script_output&) = delete;
  script_output& operator=(const script_output&) = delete;

  // After the standard libraries: print and io's standard files into the
  // print buffer, when there is one.
  void redirect(lua_State* L);

  std::FILE* log() const { return log_; }

 private:
  session& s_;
  std::FILE* log_ = nullptr;
  bool own_log_ = false;
  std::FILE* buffer_ = nullptr;  // writes into the session's print buffer
};

}  // namespace zor::zorhost
