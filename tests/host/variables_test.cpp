// Host variables through GetVariable, AppendVariable and ClearVariable.
#include "host/service_call.h"

namespace zor::test {
namespace {

// The tests prepare and read variables through the host's own members, so an answer from the
// service is checked by another route.
class VariablesTest : public HostTest {
 protected:
  uint16_t append(uint16_t number, const char* text) {
    return serve(host, ZOR_APPEND_VARIABLE, {w(number), a(text)});
  }
};

// An append happens whole or not at all. With 128 characters held, one more is accepted and makes
// 129; two more would make 130, so the answer is 5 and the old text stays.
TEST_F(VariablesTest, AppendAnswers) {
  const std::string full(ZOR_VARIABLE_CAPACITY, 'x');
  struct { const char* what; int number; std::string before; bool writable; std::string text;
           uint16_t answer; std::string after; } cases[] = {
      {"appends", 5, "ab", true, "cd", 0, "abcd"},
      {"empty text", 5, "ab", true, "", 0, "ab"},
      {"fills to the capacity", 7, std::string(128, 'y'), true, "z", 0, std::string(128, 'y') + "z"},
      {"one past the capacity", 7, std::string(128, 'y'), true, "zz", 5, std::string(128, 'y')},
      {"a full variable", 8, full, true, "a", 5, full},
      {"a text longer than any variable", 9, "", true, full + "more", 5, ""},
      {"first number", 0, "", true, "a", 0, "a"},
      {"last number", 99, "", true, "a", 0, "a"},
      {"not writable", 10, "keep", false, "x", 3, "keep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.set_variable(c.number, c.before);
    host.set_variable_writable(c.number, c.writable);
    EXPECT_EQ(append(uint16_t(c.number), c.text.c_str()), c.answer);
    EXPECT_EQ(host.variable(c.number), c.after);
    host.set_variable_writable(c.number, true);
  }
}

TEST_F(VariablesTest, NumbersPastTheLastDoNotExist) {
  // The last number is 99. 256 would pass for 0 if just the low byte were looked at, and 65535 for
  // -1 if the number were taken as signed.
  for (uint16_t number : {uint16_t(100), uint16_t(101), uint16_t(255), uint16_t(256), uint16_t(65535)}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(append(number, "x"), ZOR_NOT_AVAILABLE);
    char buffer[130];
    // With the buffer full of '#', a zero at its start must come from the service: a refused read
    // still leaves the caller an empty string.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(serve(host, ZOR_GET_VARIABLE, {w(number), a(buffer)}), ZOR_NOT_AVAILABLE);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(serve(host, ZOR_CLEAR_VARIABLE, {w(number)}), ZOR_NOT_AVAILABLE);
  }
}

TEST_F(VariablesTest, GetVariableCopiesTheTextAndAZeroAndNoMore) {
  struct { const char* what; std::string text; } cases[] = {
      {"empty", ""}, {"short", "abc"}, {"full", std::string(ZOR_VARIABLE_CAPACITY, 'v')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.set_variable(3, c.text);
    char buffer[200];
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(serve(host, ZOR_GET_VARIABLE, {w(3), a(buffer)}), 0);
    EXPECT_EQ(std::string(buffer), c.text);
    // For "abc" the service may touch bytes 0 to 3, the text and its zero; from byte 4 on the fill
    // must be intact.
    for (std::size_t i = c.text.size() + 1; i < sizeof buffer; ++i)
      ASSERT_EQ(buffer[i], '#') << "byte " << i << " written";
  }
}

TEST_F(VariablesTest, AVariableNeverHoldsMoreThanItsCapacity) {
  // The host's own setter has to cut a long text too, not just the append service.
  host.set_variable(4, std::string(300, 'q'));
  EXPECT_EQ(host.variable(4).size(), std::size_t{ZOR_VARIABLE_CAPACITY});
}

TEST_F(VariablesTest, ClearEmptiesAWritableVariable) {
  host.set_variable(1, "text");
  EXPECT_EQ(serve(host, ZOR_CLEAR_VARIABLE, {w(1)}), 0);
  EXPECT_EQ(host.variable(1), "");
  host.set_variable(2, "kept");
  host.set_variable_writable(2, false);
  EXPECT_EQ(serve(host, ZOR_CLEAR_VARIABLE, {w(2)}), ZOR_NOT_AVAILABLE);
  EXPECT_EQ(host.variable(2), "kept");
}

TEST_F(VariablesTest, MessageModeAndSignalsAreRecorded) {
  serve(host, ZOR_SET_MESSAGE_MODE, {w(1)});
  EXPECT_EQ(host.message_mode(), 1);
  serve(host, ZOR_SET_MESSAGE_MODE, {w(0)});
  EXPECT_EQ(host.message_mode(), 0);

  int rung = 0;
  // Setting a signal must not call the hook, so one set and two emits ring twice.
  host.on_signal = [&] { ++rung; };
  serve(host, ZOR_SET_SIGNAL, {b(2), b(1)});
  serve(host, ZOR_EMIT_SIGNAL, {b(2), b(1), w(3)});
  serve(host, ZOR_EMIT_SIGNAL, {b(2), b(1), w(3)});
  EXPECT_EQ(host.signal_count(), 2);
  EXPECT_EQ(rung, 2);
  ASSERT_EQ(host.count(ZOR_SET_SIGNAL), 1);
  // The last three calls are the set and the two emits, so the set is third from the end. Its
  // slots held a pattern around each byte, so reading back 2 and 1 shows that the record keeps an
  // argument at its own width.
  const auto& set = host.calls()[host.calls().size() - 3];
  EXPECT_EQ(set.number, ZOR_SET_SIGNAL);
  EXPECT_EQ(set.arg[0], 2u);
  EXPECT_EQ(set.arg[1], 1u);
  EXPECT_EQ(host.calls().back().arg[2], 3u);
}

}  // namespace
}  // namespace zor::test
