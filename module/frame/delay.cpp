#include "frame/delay.h"

#include "frame/host_services.h"

namespace zor {

uint16_t delay_with_cancel(int16_t units) {
  const int steps = units / 3;
  int made = 0;
  uint16_t stop = 0;
  bool cancelled = false;
  do {
    WaitEvent(20);
    ++made;
    stop = YieldToHost(0);
    // A key read here is consumed; only Cancel ends the delay.
    uint16_t key = 0;
    if (ReadKey(&key) == ZOR_OK && key == ZOR_KEY_CANCEL) cancelled = true;
  } while (stop == 0 && made < steps && !cancelled);
  if (stop != 0) return DELAY_STOPPED;
  return cancelled ? DELAY_CANCELLED : DELAY_DONE;
}

}  // namespace zor
