// A browser session whose script has ended while rows of its outboxes still
// wait (its browser went away with the store out of reach, say) does not end
// at once: its process goes on as a courier, with no screen, sending the rows
// as the outbox does while a panel waits (once a second while the store
// answers, backing off to every 30 seconds while it does not), and ends once
// none waits. What it finds refused stays in the outbox, for that browser to
// be shown when it comes back. It ends sooner, the rows kept, when told to
// (SIGTERM: the server stops, or the browser is back and its new session
// needs the outbox) or when `limit` has passed; its lines go to the server's
// log.
//
// The session process itself is the courier, rather than the server: only
// the script knows the stores and the statement, and the outboxes it opened
// stay open, so that no other process can take them meanwhile.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "outbox.h"

namespace zor::zorhost {

void deliver_while_away(const std::string& terminal_id,
                        std::vector<std::shared_ptr<host::outbox>> boxes,
                        std::chrono::duration<double> limit);

}  // namespace zor::zorhost
