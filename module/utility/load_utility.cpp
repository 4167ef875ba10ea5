/*
 * Puts the utility commands' two stores of kept data into their starting state.
 */
#include "utility/counters.h"
#include "utility/uniqueness_lists.h"
#include "utility/utility_commands.h"

namespace zor {

void load_utility() {
  load_counters();
  load_uniqueness_lists();
}

}  // namespace zor
