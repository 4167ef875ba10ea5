// A front end attached to the host and the session for the length of a
// run: the one place that sets every hook the host and the session call
// (its constructor) and clears every one (its destructor), so that nothing
// is left pointing into a front end that has ended.
#pragma once

#include "charset.h"
#include "front_end.h"
#include "input_path.h"
#include "session.h"

namespace zor::zorhost {

class attachment {
 public:
  attachment(session& s, front_end& f, const charset& code_page);
  ~attachment();
  attachment(const attachment&) = delete;
  attachment& operator=(const attachment&) = delete;

  input_path& input() { return input_; }

 private:
  session& s_;
  input_path input_;
};

// The front end attached now, or nullptr: what exit() gives back (a
// script's os.exit() leaves through it).
front_end* attached_front_end();

}  // namespace zor::zorhost
