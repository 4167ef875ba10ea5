#include "definition_fixture.h"

namespace zor::test {

DefinitionTest::DefinitionTest() {
  // The first SET_FIE shows the banner, then reports Z1 (no VAR= or HELP=)
  // and waits for a key: one arrives once the banner's delay is over.
  host.schedule(host.now_ms() + 2000, [](zor::host::Host& h) { h.push_key('k'); });
  command("SET_FIE");
  host.clear_screen();
  host.clear_calls();
}

std::string DefinitionTest::shown_report() const {
  std::string top = row(0);
  if (top.rfind("Bad CZOR(", 0) != 0) return "";
  std::string text = top.substr(13);
  text.erase(text.find_last_not_of(' ') + 1);
  return text.empty() ? top.substr(9, 2) : top.substr(9, 2) + " " + text;
}

void DefinitionTest::drain_keys() {
  while (host.key_waiting()) {
    uint16_t key = 0;
    zor_frame frame{};
    frame.arg[0].addr = &key;
    zor::host::Host::service(&host, ZOR_READ_KEY, &frame);
  }
}

std::string DefinitionTest::send_raw(const std::string& block) {
  host.clear_screen();
  host.push_key('k');
  // SET_FIE, CLEAR_P and SET_HEL answer 0 whatever happened.
  EXPECT_EQ(raw(block), 0) << block;
  drain_keys();
  return shown_report();
}

}  // namespace zor::test
