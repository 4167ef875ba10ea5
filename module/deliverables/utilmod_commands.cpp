// UTILMOD offers the utility commands only: no request type 4, no banner.
#include "frame/dispatch.h"
#include "utility/utility_commands.h"

namespace zor {

namespace {

// Every subsystem's data back to its load state.
void load() {
  load_frame();
  load_utility();
}

}  // namespace

const module_profile profile = {UTILITY_COMMANDS, std::size(UTILITY_COMMANDS), false, load};

}  // namespace zor
