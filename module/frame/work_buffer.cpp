#include "frame/work_buffer.h"

namespace zor {

variable_text work_buffer;

}  // namespace zor
