// A module's report of a malformed request as it stands on the screen: the
// top row "Bad CZOR(cc):" with up to 18 characters of the request (or of the
// field or record it names), or "ZOR append too long:", and the second row
// "Press any key to continue" while it waits.
#pragma once

#include <optional>
#include <string>

#include "host.h"

namespace zor::zorhost {

struct bad_request {
  std::string code;   // two characters; empty for the append report
  std::string shown;  // what the report shows after its code, trailing blanks cut
};

// The report on the screen now, or nullopt.
std::optional<bad_request> read_bad_request(const host::Host& h);

// True while a report waits for its key (its second row stands).
bool report_waiting(const host::Host& h);

// "PANELMOD reported ZE for SET_FIE HELP=100 (FI=1): ROW= must be 1 to 20.
// Mend: ..." from the code table; `request` may be empty.
std::string report_in_words(const std::string& module, const bad_request& r,
                            const std::string& request);

}  // namespace zor::zorhost
