// Device input messages: action tokens and field data routed by data identifier.
#pragma once

#include <cstdint>

#include "zor/module.h"

namespace zor {

inline constexpr uint16_t EDIT_DATA = 1;
inline constexpr uint16_t EDIT_TIMEOUT = 2;
inline constexpr uint16_t MESSAGE_REJECTED = 3;
inline constexpr uint16_t MESSAGE_BUFFER_SIZE = ZOR_MESSAGE_HEADER + ZOR_MESSAGE_TEXT_MAX;

// The two message kinds that carry nothing for the panel: the editor returns
// them as they are, and the panel shows the same field again.
inline constexpr uint16_t MESSAGE_KIND_NO_DATA_A = 21;
inline constexpr uint16_t MESSAGE_KIND_NO_DATA_B = 23;

// Offset 0 kind (signed), 1 unused, 2 text length (signed), 3 on the text.
// A length byte above the text room (ZOR_MESSAGE_TEXT_MAX) counts as the room.
extern uint8_t message_buffer[MESSAGE_BUFFER_SIZE];

// ReceiveMessage into the cleared message buffer; true when a message was stored.
bool receive_message();

// False for MESSAGE_KIND_NO_DATA_A and _B.
bool message_carries_data();

// Editing phase: a key code of a token, MESSAGE_KIND_NO_DATA_A or _B, or 0
// (dropped).
uint16_t message_action();

// First-key phase: a token's key code, EDIT_DATA (taken into a field, now the
// current field) or MESSAGE_REJECTED.
uint16_t accept_input_message();

// EmitSignal 0, 2, 3 then SetSignal 0, 60.
void sound_acceptance_signal();

// The message buffer as at load: all zero.
void load_input_message();

}  // namespace zor
