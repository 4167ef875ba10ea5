// The two uniqueness lists of CHKUNIQ: each remembers the last 10 distinct
// texts verified against it. They live as long as the loaded module.
#pragma once

namespace zor {

void load_uniqueness_lists();

}  // namespace zor
