/*
 * Turns typed calls into numbered service calls: a temporary call starts as a zeroed frame, has
 * its argument slots filled in a chain, and is handed by run to the function bind_host stored.
 * Answers come back in the frame's result or through addresses placed in the slots. The stored
 * pair is shared by all wrappers and must be bound first, because run does not test the pointer.
 */
#include "frame/host_services.h"

namespace zor {

namespace {

zor_service bound_service = nullptr;
void* bound_host = nullptr;

// A status argument: the host may write it, the module never reads it.
uint16_t status_word;

// One frame per call; bytes the service does not use stay zero.
struct call {
  zor_frame frame{};

  // Returning the object by reference lets the slots be chained on a temporary, which lives to the
  // end of the statement and so through run. The slot number is not checked.
  call& byte(int k, uint8_t value) { frame.arg[k].byte = value; return *this; }
  call& word(int k, uint16_t value) { frame.arg[k].word = value; return *this; }
  call& dword(int k, uint32_t value) { frame.arg[k].dword = value; return *this; }
  // The host only reads through addresses of module texts it is handed.
  call& addr(int k, const void* value) {
    frame.arg[k].addr = const_cast<void*>(value);
    return *this;
  }
  call& status(int k) { return addr(k, &status_word); }

  uint16_t run(uint16_t number) {
    bound_service(bound_host, number, &frame);
    return frame.result;
  }
};

}  // namespace

// Both values are replaced together, so a service function gets the host pointer registered with
// it. A null service makes host_bound false again, and zor_entry then answers 0.
void bind_host(zor_service service, void* host) {
  bound_service = service;
  bound_host = host;
}

bool host_bound() { return bound_service != nullptr; }

uint16_t ReadKey(uint16_t* key) { return call{}.addr(0, key).run(ZOR_READ_KEY); }

// Zeros at both ends: the first leaves an empty text if the host writes nothing, the last cuts
// whatever it wrote to 15 characters.
void GetDateText(uint8_t format, char (&digits)[16]) {
  digits[0] = 0;
  call{}.byte(0, format).addr(1, digits).status(2).run(ZOR_GET_DATE_TEXT);
  digits[sizeof digits - 1] = 0;
}

void GetTimeText(uint8_t format, char (&digits)[16]) {
  digits[0] = 0;
  call{}.byte(0, format).addr(1, digits).status(2).run(ZOR_GET_TIME_TEXT);
  digits[sizeof digits - 1] = 0;
}

void SetSignal(uint8_t unit, uint8_t value) {
  call{}.byte(0, unit).byte(1, value).run(ZOR_SET_SIGNAL);
}

// A host may answer in the word, in the result or in both.
bool MessagePending() {
  // Starts at 0 so that a host answering only in the result leaves no stray value to be read as
  // pending.
  uint16_t flag = 0;
  const uint16_t answer = call{}.addr(0, &flag).run(ZOR_MESSAGE_PENDING);
  return answer != 0 || flag != 0;
}

uint16_t ReceiveMessage(void* buffer, uint16_t size) {
  return call{}.addr(0, buffer).word(1, size).run(ZOR_RECEIVE_MESSAGE);
}

void EmitSignal(uint8_t unit, uint8_t value, uint16_t count) {
  call{}.byte(0, unit).byte(1, value).word(2, count).run(ZOR_EMIT_SIGNAL);
}

void ClearScreen() { call{}.run(ZOR_CLEAR_SCREEN); }

void GetCursor(uint8_t* row, uint8_t* col) {
  call{}.addr(0, row).addr(1, col).run(ZOR_GET_CURSOR);
}

// The size is given in cells, not bytes: the pop-up box passes 24 with a 50-byte slot, so the
// caller must provide the room.
void SaveScreen(void* buffer, uint16_t cells, uint8_t row, uint8_t col) {
  call{}.addr(0, buffer).word(1, cells).byte(2, row).byte(3, col).status(4).byte(5, 0)
      .run(ZOR_SAVE_SCREEN);
}

void RestoreScreen(const void* buffer, uint16_t cells, uint8_t row, uint8_t col) {
  call{}.addr(0, buffer).word(1, cells).byte(2, row).byte(3, col).status(4).byte(5, 0)
      .run(ZOR_RESTORE_SCREEN);
}

void SetCursor(uint8_t row, uint8_t col) {
  call{}.byte(0, row).byte(1, col).run(ZOR_SET_CURSOR);
}

void SetCursorShape(uint8_t shape) { call{}.byte(0, shape).run(ZOR_SET_CURSOR_SHAPE); }

void WriteText(const char* text, uint16_t length, uint8_t row, uint8_t col, uint8_t flag) {
  call{}.addr(0, text).word(1, length).byte(2, row).byte(3, col).status(4).byte(5, flag)
      .run(ZOR_WRITE_TEXT);
}

// The attribute takes slot 4, which moves the status address to 5 and the last byte to 6;
// WriteText has them at 4 and 5.
void WriteTextAttr(const char* text, uint16_t length, uint8_t row, uint8_t col,
                   uint8_t attribute) {
  call{}.addr(0, text).word(1, length).byte(2, row).byte(3, col).byte(4, attribute).status(5)
      .byte(6, 0).run(ZOR_WRITE_TEXT_ATTR);
}

void WriteRepeated(uint8_t row, uint8_t col, char character, uint16_t count) {
  call{}.byte(0, row).byte(1, col).byte(2, static_cast<uint8_t>(character)).word(3, count)
      .status(4).byte(5, 0).run(ZOR_WRITE_REPEATED);
}

uint16_t YieldToHost(uint32_t value) { return call{}.dword(0, value).run(ZOR_YIELD_TO_HOST); }

uint16_t VerifyValue(const char* file, char kind, const char* value) {
  return call{}.addr(0, file).byte(1, static_cast<uint8_t>(kind)).addr(2, value)
      .run(ZOR_VERIFY_VALUE);
}

uint16_t GetVariable(uint16_t number, variable_text& buffer) {
  // The buffer's former text is lost even when the host has no such variable, so a number read
  // from the work buffer must be taken out first.
  buffer[0] = 0;
  uint16_t answer = call{}.word(0, number).addr(1, buffer).run(ZOR_GET_VARIABLE);
  // Whatever the host did, the text ends inside the buffer.
  buffer[ZOR_VARIABLE_CAPACITY] = 0;
  return answer;
}

uint16_t LoadFile(const char* name, const char** image, uint32_t* size) {
  return call{}.addr(0, name).addr(1, image).addr(2, size).run(ZOR_LOAD_FILE);
}

uint16_t AppendVariable(uint16_t number, const char* text) {
  return call{}.word(0, number).addr(1, text).run(ZOR_APPEND_VARIABLE);
}

void SetMessageMode(uint16_t mode) { call{}.word(0, mode).run(ZOR_SET_MESSAGE_MODE); }

void ClearVariable(uint16_t number) { call{}.word(0, number).run(ZOR_CLEAR_VARIABLE); }

void WaitEvent(uint32_t milliseconds) { call{}.dword(0, milliseconds).run(ZOR_WAIT_EVENT); }

}  // namespace zor
