// The work buffer: 129 characters and a zero, shared and overwritten by every
// command and report (request copies, host-variable texts, report texts).
#pragma once

#include "frame/host_services.h"

namespace zor {

extern variable_text work_buffer;

}  // namespace zor
