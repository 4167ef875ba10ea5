// Keys and device messages as the module reads them.
#include <string>
#include <vector>

#include "host/service_call.h"

namespace zor::test {
namespace {

class InputTest : public HostTest {
 protected:
  // An answer of 0 means key was filled; on ZOR_NO_KEY the caller's value is left alone.
  uint16_t read_key(uint16_t& key) { return serve(host, ZOR_READ_KEY, {a(&key)}); }
  uint16_t pending() {
    // Neither 0 nor 1, so a service that answers without writing the flag fails the comparison
    // below.
    uint16_t flag = 0xBEEF;
    uint16_t answer = serve(host, ZOR_MESSAGE_PENDING, {a(&flag)});
    EXPECT_EQ(flag, answer);
    return answer;
  }
};

TEST_F(InputTest, KeysArriveInOrderThenNoneWaits) {
  host.push_key(ZOR_KEY_CANCEL);
  // Where char is signed, 0xE9 is negative; a plain widening would give 0xFFE9 in the 16-bit key
  // instead of 0x00E9.
  host.push_text("a\xE9");
  uint16_t key = 0;
  ASSERT_EQ(read_key(key), 0);
  EXPECT_EQ(key, ZOR_KEY_CANCEL);
  ASSERT_EQ(read_key(key), 0);
  EXPECT_EQ(key, 'a');
  ASSERT_EQ(read_key(key), 0);
  EXPECT_EQ(key, 0xE9);  // a character's code, not a negative byte
  key = 1234;
  EXPECT_EQ(read_key(key), ZOR_NO_KEY);
  EXPECT_EQ(key, 1234);
  EXPECT_FALSE(host.key_waiting());
}

TEST_F(InputTest, AMessageIsDeliveredInItsLayoutWithinTheBuffer) {
  // The layout is a kind byte, a zero byte, a length byte, then the text. Kind -3 becomes 0xFD
  // with the second byte still 0. Size 5 leaves room for 3 header bytes and "AB", yet the length
  // byte keeps 6; a text of 120 is itself cut, so its length byte says 0x61 = 97 and 3 + 97 fills
  // 100. "ABC" is a separate literal so that its letters are not read as hex digits of \x03.
  struct { const char* what; int8_t kind; std::string text; uint16_t size; std::string delivered; } cases[] = {
      {"whole", 7, "ABC", 100, std::string("\x07\x00\x03" "ABC", 6)},
      {"negative kind", -3, "x", 100, std::string("\xFD\x00\x01x", 4)},
      {"cut by the size", 7, "ABCDEF", 5, std::string("\x07\x00\x06" "AB", 5)},
      {"size 0", 7, "ABC", 0, ""},
      {"text cut to 97", 9, std::string(120, 't'), 100, std::string("\x09\x00\x61", 3) + std::string(97, 't')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.push_message(c.kind, c.text);
    EXPECT_EQ(pending(), 1);
    uint8_t buffer[200];
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(serve(host, ZOR_RECEIVE_MESSAGE, {a(buffer), w(c.size)}), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), c.delivered.size()), c.delivered);
    for (std::size_t i = c.delivered.size(); i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
    // Receiving uses up the message even at size 0, so the next case starts with none waiting.
    EXPECT_EQ(pending(), 0);
  }
}

TEST_F(InputTest, RawMessagesAreDeliveredAsTheyStand) {
  host.push_raw_message({21, 0, 90, 'h', 'i'});  // the length byte lies
  host.push_raw_message({});                      // no bytes at all
  host.push_message(1, "second");
  uint8_t buffer[100];
  std::memset(buffer, 0, sizeof buffer);
  ASSERT_EQ(serve(host, ZOR_RECEIVE_MESSAGE, {a(buffer), w(sizeof buffer)}), 0);
  // Five bytes were pushed; the sixth is still the zero from memset, so the 90 in the length byte
  // did not stretch the delivery.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), std::string("\x15\x00\x5Ahi\x00", 6));
  ASSERT_EQ(serve(host, ZOR_RECEIVE_MESSAGE, {a(buffer), w(sizeof buffer)}), 0);
  EXPECT_EQ(buffer[0], 0x15);  // the empty message left the buffer as it was
  ASSERT_EQ(serve(host, ZOR_RECEIVE_MESSAGE, {a(buffer), w(sizeof buffer)}), 0);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_NE(serve(host, ZOR_RECEIVE_MESSAGE, {a(buffer), w(sizeof buffer)}), 0);
}

TEST_F(InputTest, YieldToHostAnswersNonzeroWhileAStopIsRequested) {
  EXPECT_EQ(serve(host, ZOR_YIELD_TO_HOST, {d(0)}), 0);
  host.request_stop();
  EXPECT_TRUE(host.stop_requested());
  EXPECT_NE(serve(host, ZOR_YIELD_TO_HOST, {d(0)}), 0);
  // Reporting the stop does not use it up; it holds until clear_stop.
  EXPECT_NE(serve(host, ZOR_YIELD_TO_HOST, {d(200)}), 0);
  host.clear_stop();
  EXPECT_EQ(serve(host, ZOR_YIELD_TO_HOST, {d(0)}), 0);
}

TEST_F(InputTest, EveryCallIsRecordedWithItsArgumentsAndAnswer) {
  host.set_time(2000, 1, 1, 0, 0, 0);
  // 70000 needs more than 16 bits, so the record must keep the full double word. The wait moves
  // the host's clock: this call is stamped 0, where it began, and the next one 70000.
  serve(host, ZOR_WAIT_EVENT, {d(70000)});
  uint16_t key;
  serve(host, ZOR_READ_KEY, {a(&key)});
  serve(host, ZOR_SET_CURSOR, {b(3), b(4)});
  serve(host, 7);  // not a service
  std::vector<int> fired;
  // Set after four calls, so fired gets a single entry, for the fifth.
  host.on_service = [&](const zor::host::service_view& call) {
    fired.push_back(host.calls().back().number);
    EXPECT_EQ(call.result(), ZOR_NOT_AVAILABLE);
  };
  serve(host, ZOR_CLEAR_VARIABLE, {w(300)});
  const auto& calls = host.calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].number, ZOR_WAIT_EVENT);
  EXPECT_EQ(calls[0].arg[0], 70000u);
  EXPECT_EQ(calls[0].at_ms, 0u);
  EXPECT_EQ(calls[1].number, ZOR_READ_KEY);
  EXPECT_EQ(calls[1].result, ZOR_NO_KEY);
  EXPECT_EQ(calls[1].arg[0], 0u);  // addresses are not kept
  EXPECT_EQ(calls[1].at_ms, 70000u);
  EXPECT_EQ(calls[2].arg[0], 3u);  // only the byte of a byte slot
  EXPECT_EQ(calls[2].arg[1], 4u);
  EXPECT_EQ(calls[2].arg[2], 0u);
  EXPECT_EQ(calls[3].number, 7);
  EXPECT_EQ(calls[3].result, 0);
  EXPECT_EQ(calls[4].result, ZOR_NOT_AVAILABLE);
  EXPECT_EQ(fired, std::vector<int>{ZOR_CLEAR_VARIABLE});  // after the call was recorded
  EXPECT_EQ(host.count(ZOR_READ_KEY), 1);
  EXPECT_EQ(host.count(7), 1);
  host.clear_calls();
  EXPECT_TRUE(host.calls().empty());
  EXPECT_EQ(host.count(ZOR_READ_KEY), 0);
}

// A front end learns of each call from the call itself, whether or not the
// host keeps a record; a host that was not asked to record keeps nothing.
TEST(ServiceView, EachCallIsHandedToTheFrontEndAndNothingIsKept) {
  // A host of its own, not told to record, so the hook is what the test learns the calls from.
  zor::host::Host host;
  struct seen {
    uint16_t number;
    std::string name;
    bool polls;
    uint16_t result;
    uint32_t arg0;
    bool operator==(const seen&) const = default;
  };
  std::vector<seen> views;
  host.on_service = [&](const zor::host::service_view& call) {
    views.push_back({call.number, call.name, call.polls, call.result(), call.frame.arg[0].dword});
  };
  uint16_t key = 0;
  serve(host, ZOR_READ_KEY, {a(&key)});
  serve(host, ZOR_SET_CURSOR, {b(3), b(4)});
  serve(host, ZOR_WAIT_EVENT, {d(20)});
  serve(host, ZOR_CLEAR_VARIABLE, {w(300)});
  serve(host, 7, {d(9)});  // not a service
  // The view shows the raw slot, unlike the record: b(3) sets the low byte and leaves A5 in the
  // rest, and w(300), 0x012C, sets the low two. The key's address is cut to its low 32 bits.
  const std::vector<seen> expected = {
      {ZOR_READ_KEY, "ReadKey", true, ZOR_NO_KEY, uint32_t(reinterpret_cast<uintptr_t>(&key))},
      {ZOR_SET_CURSOR, "SetCursor", false, 0, 0xA5A5A503u},
      {ZOR_WAIT_EVENT, "WaitEvent", true, 0, 20},
      {ZOR_CLEAR_VARIABLE, "ClearVariable", false, ZOR_NOT_AVAILABLE, 0xA5A5012Cu},
      {7, "", false, 0, 9},
  };
  EXPECT_EQ(views, expected);
  EXPECT_TRUE(host.calls().empty());
  EXPECT_EQ(host.count(ZOR_READ_KEY), 0);
  EXPECT_EQ(host.now_ms(), 20u);  // and the calls did their work
}

}  // namespace
}  // namespace zor::test
