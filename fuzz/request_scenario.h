// The request scenario's input: lines of requests and host-side conditions
// (see request_scenario.cpp). The seed check runs its seeds with it too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "session.h"

namespace zor::fuzz {

void run_requests(session& run, const uint8_t* data, std::size_t size);

}  // namespace zor::fuzz
