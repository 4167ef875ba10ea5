// Typed wrappers over the host's numbered services. Each builds one frame and
// calls the service function registered by zor_load; no other module code
// builds frames or touches the operating system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zor/module.h"

namespace zor {

// Room for one host variable's text and its terminating zero.
using variable_text = char[ZOR_VARIABLE_CAPACITY + 1];

void bind_host(zor_service service, void* host);

// False until zor_load has registered a service function.
bool host_bound();

uint16_t ReadKey(uint16_t* key);                                 // 0 stored, 5 none
void GetDateText(uint8_t format, char (&digits)[16]);           // 1 MMDDYY, 3 YYMMDD
void GetTimeText(uint8_t format, char (&digits)[16]);           // 2 HHMMSS, 1 HHMMSS + AM/PM
void SetSignal(uint8_t unit, uint8_t value);
bool MessagePending();
uint16_t ReceiveMessage(void* buffer, uint16_t size);            // 0 stored
void EmitSignal(uint8_t unit, uint8_t value, uint16_t count);
void ClearScreen();
void GetCursor(uint8_t* row, uint8_t* col);
void SaveScreen(void* buffer, uint16_t cells, uint8_t row, uint8_t col);
void RestoreScreen(const void* buffer, uint16_t cells, uint8_t row, uint8_t col);
void SetCursor(uint8_t row, uint8_t col);
void SetCursorShape(uint8_t shape);                              // 0 hidden, 4 shown
void WriteText(const char* text, uint16_t length, uint8_t row, uint8_t col, uint8_t flag = 0);
void WriteTextAttr(const char* text, uint16_t length, uint8_t row, uint8_t col, uint8_t attribute);
void WriteRepeated(uint8_t row, uint8_t col, char character, uint16_t count);
uint16_t YieldToHost(uint32_t value);                            // nonzero: stop waiting
uint16_t VerifyValue(const char* file, char kind, const char* value);
uint16_t GetVariable(uint16_t number, variable_text& buffer);
uint16_t LoadFile(const char* name, const char** image, uint32_t* size);  // 0 loaded
uint16_t AppendVariable(uint16_t number, const char* text);     // 0, 3, 5
void SetMessageMode(uint16_t mode);
void ClearVariable(uint16_t number);
void WaitEvent(uint32_t milliseconds);

// A string literal written whole with WriteText (its length without the zero).
template <std::size_t N>
void write_literal(const char (&text)[N], uint8_t row, uint8_t col) {
  WriteText(text, static_cast<uint16_t>(N - 1), row, col);
}

}  // namespace zor
