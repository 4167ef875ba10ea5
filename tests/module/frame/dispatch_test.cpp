#include "frame/dispatch.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "frame/popup_box.h"
#include "screen_snapshot.h"
#include "support/module_fixture.h"
#include "support/named_case.h"

namespace zor::test {
namespace {

// A table of stand-in commands, to show how names select handlers.
std::vector<std::string> handled;

// Each handler returns its own number and logs its own prefix, so a test can tell which one ran.
// Had the second ALPHA_1 entry been chosen, the result would be 12 instead of 11.
uint16_t alpha(const char* block) { handled.push_back(std::string("ALPHA_1 ") + block); return 11; }
uint16_t alpha2(const char* block) { handled.push_back(std::string("ALPHA_2 ") + block); return 12; }
uint16_t banner_first(const char* block) { handled.push_back(std::string("SET_FIE ") + block); return 13; }

const command stand_ins[] = {
    {"ALPHA_1", alpha, false},
    {"ALPHA_1", alpha2, false},   // never reached: the first equal keyword wins
    {"NO_HAND", nullptr, false},  // its handler is not in this build
    {"ALPHA_2", alpha2, false},
    {"SET_FIE", banner_first, true},
};
// The 5 is the number of entries in stand_ins and has to change along with the table.
const module_profile stand_in_profile = {stand_ins, 5, true, nullptr};

// The handled log is a global shared by the tests, so the constructor empties it before each one.
// stand_in() keeps the block it sent as a member because handlers log the whole block, length
// digits included, and the expectation has to be built from the same text.
class DispatchTest : public ModuleTest {
 protected:
  DispatchTest() { handled.clear(); }
  uint16_t stand_in(const std::string& text) {
    block = block_for(text);
    return dispatch(stand_in_profile, ZOR_REQUEST_COMMAND, block.c_str());
  }
  std::string block;
};

struct name_case {
  const char* name;
  std::string text;
  uint16_t result;
  const char* handled;  // nullptr: "M1" reported
};

void PrintTo(const name_case& c, std::ostream* os) { *os << c.name; }

class DispatchName : public DispatchTest, public ::testing::WithParamInterface<name_case> {};

TEST_P(DispatchName, SelectsTheFirstKeywordEqualRegardlessOfCase) {
  const name_case& c = GetParam();
  // The key also serves as a probe. A matched command must leave it waiting, while an M1 report
  // must consume it.
  host.push_key('x');  // for an "M1" report
  EXPECT_EQ(stand_in(c.text), c.result);
  if (c.handled != nullptr) {
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], std::string(c.handled) + block);
    EXPECT_TRUE(host.key_waiting());
  } else {
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(row(0).substr(0, 13), "Bad CZOR(M1):");
    EXPECT_FALSE(host.key_waiting());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, DispatchName,
    ::testing::Values(name_case{"UpperCase", "ALPHA_1 x", 11, "ALPHA_1 "},
                      name_case{"LowerCase", "alpha_1", 11, "ALPHA_1 "},
                      name_case{"MixedCase", "AlPhA_2 y", 12, "ALPHA_2 "},
                      name_case{"NoBlankAfterTheName", "ALPHA_2more", 12, "ALPHA_2 "},
                      name_case{"ShorterName", "ALPHA_", 0, nullptr},  // equals none
                      name_case{"UnknownName", "ALPHA_3", 0, nullptr},
                      name_case{"NoHandler", "NO_HAND", 0, nullptr},   // no handler: no keyword
                      name_case{"NoHandlerLowerCase", "no_hand", 0, nullptr},
                      // Only A to Z fold: these bytes are not the letters of the keyword.
                      name_case{"DeleteIsNotUnderscore", "ALPHA\x7F" "1", 0, nullptr},
                      name_case{"ByteAboveAsciiIsNotA", "\xC1LPHA_1", 0, nullptr}),
    named_case{});

// Through this deliverable's own table: DICOUNT is in both.
class DeliverableName : public DispatchTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DeliverableName, SelectsTheSameHandlerInAnyCase) {
  const std::string name = GetParam();
  EXPECT_EQ(command(name + " I         05 "), 0);
  EXPECT_EQ(command(name + " I         05 "), 0);
  EXPECT_EQ(command(name + " S         05         03 "), 0);
  EXPECT_EQ(host.variable(3), "2");
  EXPECT_EQ(row(0), std::string(40, ' '));  // no report
}

INSTANTIATE_TEST_SUITE_P(Cases, DeliverableName,
                         ::testing::Values("DICOUNT", "dicount", "DiCoUnT", "dICOUNt"),
                         [](const auto& test_case) { return std::string(test_case.param); });

// Every keyword of the two tables, sent in lower case with no parameters: the
// deliverable that offers it runs its handler (which may report a short
// request with its own code); the other reports "M1".
struct offer_case {
  const char* keyword;
  bool in_utilmod;
};

void PrintTo(const offer_case& c, std::ostream* os) { *os << c.keyword; }

class DeliverableOffer : public DispatchTest, public ::testing::WithParamInterface<offer_case> {};

TEST_P(DeliverableOffer, OffersItsOwnCommandsOnly) {
  const offer_case& c = GetParam();
  std::string name = c.keyword;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a signed char could hold.
  for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // After the banner's delay, which would eat a key already waiting.
  host.schedule(host.now_ms() + 2000, [](zor::host::Host& h) { h.push_key('x'); });
  command(name);
  // The panel module offers the whole list; the other build offers just the entries marked
  // in_utilmod.
  const bool offered = ZOR_PANELMOD || c.in_utilmod;
  const std::string m1 = "Bad CZOR(M1):07" + name;
  // Compares two truth values, so an offered command may still show a report with another code.
  // For an unoffered one the whole row must match: 13 characters of heading, the length 07, the
  // 7-letter name and 18 blanks.
  EXPECT_EQ(row(0) == m1 + std::string(40 - m1.size(), ' '), !offered) << row(0);
  EXPECT_FALSE(host.watchdog_fired());
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, DeliverableOffer,
    ::testing::Values(offer_case{"DICOUNT", true}, offer_case{"POPUPWN", true},
                      offer_case{"COMPARE", true}, offer_case{"CMP_INT", true},
                      offer_case{"INTMATH", true}, offer_case{"CHKUNIQ", true},
                      offer_case{"TM_DATE", true}, offer_case{"TRANMSG", true},
                      offer_case{"V_DELAY", true}, offer_case{"CLEAR_P", false},
                      offer_case{"SET_FIE", false}, offer_case{"EXEC_PA", false},
                      offer_case{"SET_HEL", false}, offer_case{"WAIT_UV", true}),
    [](const auto& test_case) {
      // GoogleTest advises against underscores in test names, so CMP_INT becomes CMPINT. The names
      // have to stay distinct after this.
      std::string name = test_case.param.keyword;
      std::erase(name, '_');
      return name;
    });

TEST_F(DispatchTest, SetFieldShowsTheBannerOnlyInThePanelModule) {
  const auto banners = [this] {
    int n = 0;
    for (const auto& call : host.calls()) {
      // Recognises the banner by its text write: 21 characters at row 2, column 3. The call log is
      // searched because the box has left the screen by the time the command returns.
      if (call.number == ZOR_WRITE_TEXT && call.arg[1] == 21 && call.arg[2] == 2 &&
          call.arg[3] == 3) {
        ++n;
      }
    }
    return n;
  };
  // Whatever the handler reports ends with this key; the banner's delay,
  // which would eat a key already waiting, is over by then.
  const auto set_field = [this] {
    host.schedule(host.now_ms() + 400, [](zor::host::Host& h) { h.push_key('x'); });
    command("SET_FIE FI=1,INPUT=NUM,LEN=5,ROW=3,COL=3");
  };
  set_field();
  set_field();
  // The log is not cleared in this test, so the counts add up: one banner for the first two
  // commands, and a second after the reset. Without a SET_FIE handler there is no banner at all.
  EXPECT_EQ(banners(), ZOR_PANELMOD ? 1 : 0);
  request(ZOR_REQUEST_RESET);
  set_field();
  EXPECT_EQ(banners(), ZOR_PANELMOD ? 2 : 0);
}

struct length_case {
  const char* name;
  std::string block;
  int16_t length;
};

void PrintTo(const length_case& c, std::ostream* os) { *os << c.name; }

class RequestLength : public DispatchTest, public ::testing::WithParamInterface<length_case> {};

TEST_P(RequestLength, ComesFromTheTwoLeadingCharacters) {
  host.push_key('x');
  raw(GetParam().block);
  EXPECT_EQ(request_length, GetParam().length);
}

// The number is read from at most two characters: leading blanks or tabs are skipped, a minus sign
// counts, and reading stops at the first non-digit, so "4x" gives 4 and "AB" gives 0. It is not
// compared with the real text: "-5NOSUCHC" stores -5 although seven characters follow.
INSTANTIATE_TEST_SUITE_P(
    Blocks, RequestLength,
    ::testing::Values(length_case{"TwoDigits", "13NOSUCHCxxxxxx", 13},
                      length_case{"LeadingZero", "07NOSUCHC", 7},
                      length_case{"LeadingBlank", " 9NOSUCHC", 9},
                      length_case{"LeadingTab", "\t4NOSUCHC", 4},
                      length_case{"Negative", "-5NOSUCHC", -5},
                      length_case{"DigitThenLetter", "4xNOSUCHC", 4},
                      length_case{"NoDigits", "ABNOSUCHC", 0},
                      length_case{"OneCharacterBlock", "8", 8},
                      length_case{"EmptyBlock", "", 0}),
    named_case{});

TEST_F(DispatchTest, ADeliverableWithoutAHandlerReportsM1ForItsName) {
  // Whatever this build offers, an unknown name is reported with the block.
  host.push_key('x');
  EXPECT_EQ(command("NOSUCHC 1 2"), 0);
  // The 11 is the length of "NOSUCHC 1 2", which travels in front of the text and is shown with
  // it.
  const std::string shown = "Bad CZOR(M1):11NOSUCHC 1 2";
  EXPECT_EQ(row(0), shown + std::string(40 - shown.size(), ' '));
}

class UnknownType : public DispatchTest, public ::testing::WithParamInterface<uint16_t> {};

// Sets up state that a wrongly accepted type could disturb: an open box of two lines, a request
// length of 5, the dump switch and a waiting key. The block sent starts with 13, so a request that
// got as far as parsing would change the length from 5 to 13.
TEST_P(UnknownType, ReturnsZeroAndChangesNothing) {
  paint_screen();
  popup_box('C', 0, 2, nullptr, nullptr, nullptr, nullptr);
  host.push_key('x');
  raw("05NOSUC");  // sets a request length
  // Taken after the M1 report, so the report's rows are part of the expected screen.
  const screen_snapshot before = snapshot(host);
  const int16_t length = request_length;
  const uint8_t dump = field_dump_switch;
  host.push_key('k');
  host.clear_calls();

  EXPECT_EQ(raw("13DICOUNT I 01", GetParam()), 0);
  EXPECT_TRUE(host.calls().empty());
  EXPECT_EQ(snapshot(host), before);
  EXPECT_EQ(request_length, length);
  EXPECT_EQ(field_dump_switch, dump);
  EXPECT_EQ(popup_open_lines(), 2);
  EXPECT_TRUE(host.key_waiting());
}

// 259 would turn into 3 if the type were cut to its low byte, so the full 16 bits have to be
// compared.
INSTANTIATE_TEST_SUITE_P(Types, UnknownType,
                         ::testing::Values(uint16_t{1}, uint16_t{6}, uint16_t{7}, uint16_t{255},
                                           uint16_t{256 + 3}, uint16_t{0xFFFF}),
                         [](const auto& test_case) { return "Type" + std::to_string(test_case.param); });

TEST_F(DispatchTest, FieldDumpSwitchTogglesOnlyInThePanelModule) {
  const uint8_t on = ZOR_PANELMOD ? 1 : 0;
  ASSERT_EQ(field_dump_switch, 0);
  EXPECT_EQ(request(ZOR_REQUEST_FIELD_DUMP), 0);
  EXPECT_EQ(field_dump_switch, on);
  EXPECT_EQ(request(ZOR_REQUEST_FIELD_DUMP), 0);
  EXPECT_EQ(field_dump_switch, 0);
  // Any value but 1 becomes 1.
  field_dump_switch = 7;
  request(ZOR_REQUEST_FIELD_DUMP);
  // The panel module turns 7 into 1. The other build ignores the request and leaves the 7 alone.
  EXPECT_EQ(field_dump_switch, ZOR_PANELMOD ? 1 : 7);
  EXPECT_TRUE(host.calls().empty());
}

TEST_F(DispatchTest, ResetForgetsThePopUpBoxWithoutTouchingTheScreen) {
  // Both reset types must act alike, so the screen, box and switch are set up afresh on each pass.
  for (uint16_t type : {uint16_t{ZOR_REQUEST_RESET}, uint16_t{ZOR_REQUEST_RESET_ALT}}) {
    paint_screen();
    popup_box('C', 0, 4, nullptr, nullptr, nullptr, nullptr);
    const screen_snapshot with_box = snapshot(host);
    field_dump_switch = 1;
    host.clear_calls();

    EXPECT_EQ(request(type), 0);
    EXPECT_EQ(popup_open_lines(), 0);
    // The box stays visible after the reset: only the record of it is dropped, and the rows
    // beneath are not restored.
    EXPECT_EQ(snapshot(host), with_box);
    EXPECT_TRUE(host.calls().empty());
    EXPECT_EQ(field_dump_switch, 1);  // a reset keeps the switch
  }
}

// The sign-on banner before the first command that asks for it.
class BannerTest : public DispatchTest {
 protected:
  int banners() const {
    int n = 0;
    for (const auto& call : host.calls()) {
      if (call.number == ZOR_WRITE_TEXT && call.arg[1] == 21) ++n;
    }
    return n;
  }
};

TEST_F(BannerTest, ShowsOnceAfterLoadAndAgainAfterEachReset) {
  paint_screen();
  const screen_snapshot before = snapshot(host);
  const std::string row2 = row(2);
  // Records row 2 after each text write, since the banner is gone once the command returns. It is
  // created after the painting so that the painted cells are not recorded.
  row_recorder banner_row(host, 2);
  host.clear_calls();

  EXPECT_EQ(stand_in("SET_FIE FI=1"), 13);
  EXPECT_EQ(banners(), 1);
  ASSERT_FALSE(banner_row.rows.empty());
  // The box covers columns 2 to 25: a border, 21 characters of text, a blank and a border. The
  // painted row must show unchanged on both sides, hence substr(0, 2) and substr(26).
  EXPECT_NE(std::find(banner_row.rows.begin(), banner_row.rows.end(),
                      row2.substr(0, 2) + "|ZOR Panel Driver " ZOR_VERSION " |" + row2.substr(26)),
            banner_row.rows.end());
  // The box is gone again before the handler's own work.
  EXPECT_EQ(snapshot(host), before);
  EXPECT_EQ(popup_open_lines(), 0);
  EXPECT_EQ(handled.size(), 1u);

  EXPECT_EQ(stand_in("set_fie FI=2"), 13);
  EXPECT_EQ(banners(), 1);
  EXPECT_EQ(stand_in("ALPHA_1"), 11);
  EXPECT_EQ(banners(), 1);

  request(ZOR_REQUEST_RESET_ALT);
  stand_in("SET_FIE FI=3");
  EXPECT_EQ(banners(), 2);
  // Three SET_FIE commands and one ALPHA_1 have reached their handlers.
  EXPECT_EQ(handled.size(), 4u);
}

TEST_F(BannerTest, WaitsFiftyUnitsWithTheBoxOpen) {
  host.clear_calls();
  // No key is queued, so the delay runs its full 16 steps; a waiting cancel key ends it after one.
  stand_in("SET_FIE");
  int steps = 0;
  for (const auto& call : host.calls()) {
    if (call.number == ZOR_WAIT_EVENT && call.arg[0] == 20) ++steps;
  }
  EXPECT_EQ(steps, 16);
  EXPECT_EQ(host.count(ZOR_SAVE_SCREEN), 5);
  EXPECT_EQ(host.count(ZOR_RESTORE_SCREEN), 5);
}

TEST_F(BannerTest, CancelCutsTheBannerShortButTheCommandRuns) {
  host.push_key(ZOR_KEY_CANCEL);
  EXPECT_EQ(stand_in("SET_FIE"), 13);
  EXPECT_EQ(host.count(ZOR_WAIT_EVENT), 1);
  EXPECT_EQ(popup_open_lines(), 0);
}

TEST_F(DispatchTest, ACallFromInsideAHostServiceIsRefused) {
  field_dump_switch = 1;
  std::vector<uint16_t> inner;
  int inner_calls = 0;
  host.on_service = [&] {
    // The attempts are made from the first host service of the outer request; later services find
    // inner filled and return.
    if (!inner.empty()) return;
    const auto before = host.calls().size();
    inner.push_back(zor_entry(ZOR_REQUEST_FIELD_DUMP, ""));
    inner.push_back(zor_entry(ZOR_REQUEST_DIAGNOSTIC, ""));
    inner.push_back(zor_entry(ZOR_REQUEST_COMMAND, "07NOSUCHC"));
    // Nor may the module be put back to its load state under the request.
    inner.push_back(zor_load(&zor::host::Host::service, &host));
    inner_calls += static_cast<int>(host.calls().size() - before);
  };
  host.push_key('x');
  // An unknown name is sent because its M1 report calls host services, which gives the hook its
  // chance to run.
  EXPECT_EQ(raw("06DICOU"), 0);
  // Must be removed before the next request, as the hook captures local variables by reference.
  host.on_service = nullptr;

  EXPECT_EQ(inner, (std::vector<uint16_t>{0, 0, 0, 0}));
  EXPECT_EQ(inner_calls, 0);
  EXPECT_EQ(field_dump_switch, 1);
  // Still the outer block's 6: an accepted inner command would have left 7, and an accepted load
  // 0.
  EXPECT_EQ(request_length, 6);
  // Once the request is over, the next one is served.
  EXPECT_EQ(request(ZOR_REQUEST_FIELD_DUMP), 0);
  EXPECT_EQ(field_dump_switch, ZOR_PANELMOD ? 0 : 1);
}

TEST_F(DispatchTest, NothingRunsUntilAServiceFunctionIsBound) {
  zor_load(nullptr, nullptr);
  EXPECT_EQ(zor_entry(ZOR_REQUEST_DIAGNOSTIC, ""), 0);
  EXPECT_EQ(zor_entry(ZOR_REQUEST_COMMAND, "07NOSUCHC"), 0);
  zor_load(&zor::host::Host::service, &host);
  // Checked after binding again, so it also shows that the two earlier requests were dropped and
  // not kept for later.
  EXPECT_TRUE(host.calls().empty());
}

TEST_F(DispatchTest, LoadPutsTheFrameBackToItsLoadState) {
  popup_box('C', 0, 2, nullptr, nullptr, nullptr, nullptr);
  field_dump_switch = 1;
  host.push_key('x');
  raw("09NOSUCHC");
  stand_in("SET_FIE");
  zor_load(&zor::host::Host::service, &host);
  EXPECT_EQ(popup_open_lines(), 0);
  EXPECT_EQ(field_dump_switch, 0);
  // Has to be read before the next command, which stores a length of its own.
  EXPECT_EQ(request_length, 0);
  // The banner flag is back to 0 too.
  host.clear_calls();
  stand_in("SET_FIE");
  EXPECT_EQ(host.count(ZOR_SAVE_SCREEN), 5);
}

}  // namespace
}  // namespace zor::test
