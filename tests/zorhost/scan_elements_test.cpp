// Multi-element scans: GS1 element strings and 15434 envelopes split into
// their elements, or refused whole with the element named; the formats
// that decide what is split.
#include "scan_elements.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "gs1_ai_table.h"
#include "zor/module.h"

namespace zor::zorhost {
namespace {

// A scan written with <GS>, <RS> and <EOT> for its control bytes.
std::string scan_text(std::string_view written) {
  // None of the three names begins another, so the order in which they are tried does not matter.
  static constexpr std::pair<std::string_view, char> NAMES[] = {
      {"<GS>", '\x1d'}, {"<RS>", '\x1e'}, {"<EOT>", '\x04'}};
  std::string out;
  // The header has no increment because each pass moves on by itself: by the whole name when one
  // matched, else by one byte. A '<' that opens no known name is copied as it stands.
  for (std::size_t i = 0; i < written.size();) {
    bool replaced = false;
    for (auto [name, c] : NAMES) {
      if (written.substr(i).starts_with(name)) {
        out += c;
        i += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += written[i++];
  }
  return out;
}

// What a split gives, written: "(01)09501101530003 (10)AB", "error: ...",
// or "one message" when the scan goes on as it is.
std::string split_written(std::string_view written, ScanFormat format) {
  // Byte positions in the errors count in the converted scan, where <GS> is one byte. They start
  // at 1: in "]C110AB CD" the blank is byte 8.
  const SplitScan split = split_scan(scan_text(written), format);
  // A scan that goes on as one message must carry neither elements nor an error. The second
  // wording matches no expected text, so leftovers fail the case instead of passing unseen.
  if (!split.multi) {
    return split.elements.empty() && split.error.empty() ? "one message" : "one message, but more set";
  }
  // A refused scan must hand over no element, not even those read before the bad one. Here too the
  // odd wording fails any case that breaks this.
  if (!split.error.empty()) {
    return split.elements.empty() ? "error: " + split.error : "error with elements: " + split.error;
  }
  std::string shown;
  for (const auto& e : split.elements) {
    if (!shown.empty()) shown += ' ';
    shown += "(" + e.identifier + ")" + e.data;
  }
  return shown;
}

// The scan is a std::string, unlike its neighbours, because one envelope case is put together at
// run time to reach its length. The name only labels a failure.
struct split_case {
  const char* name;
  std::string scan;
  const char* expected;
};

// Positions count the symbology identifier too: "]C1" takes bytes 1 to 3, so the first AI stands
// at byte 4. In the case of the unknown (05), the element (01) with its 14 digits fills bytes 4 to
// 19, which puts the next AI at 20. A missing separator shows only as an element that is too long,
// since the following AIs are read as its data: after (10) come LOT7, 17250630 and 19 more
// characters, 31 in all.
const split_case GS1_CASES[] = {
    // Predefined lengths need no separator; variable ones end at GS or the end.
    {"fixed then variable", "]C10109501101530003172506301012AB", "(01)09501101530003 (17)250630 (10)12AB"},
    {"variable then fixed", "]C110LOT7<GS>01095011015300033103000750",
     "(10)LOT7 (01)09501101530003 (3103)000750"},
    {"variable between variables", "]C121S-99<GS>10LOT7<GS>3724", "(21)S-99 (10)LOT7 (37)24"},
    {"pallet label", "]C10034012345000000001702040123450000093724<GS>1517123110B-77",
     "(00)340123450000000017 (02)04012345000009 (37)24 (15)171231 (10)B-77"},
    {"three- and four-digit AIs", "]C170032506301230<GS>422276<GS>8005000150",
     "(7003)2506301230 (422)276 (8005)000150"},
    {"a part that may be missing", "]C12530401234567890<GS>2530401234567890A-1",
     "(253)0401234567890 (253)0401234567890A-1"},
    // Separators where none is needed are passed over.
    {"separator after a fixed length", "]C10109501101530003<GS>10AB", "(01)09501101530003 (10)AB"},
    {"separators doubled", "]C110AB<GS><GS>17250630", "(10)AB (17)250630"},
    {"separator first and last", "]C1<GS>10AB<GS>", "(10)AB"},
    // Refused whole, the element named.
    {"unknown two-digit AI", "]C1010950110153000305123", "error: unknown AI (05) at byte 20"},
    {"unknown three-digit AI", "]C123012", "error: unknown AI (230) at byte 4"},
    {"unknown four-digit AI", "]C13180000750", "error: unknown AI (3180) at byte 4"},
    {"no AI at all", "]C1LOT7", "error: no AI at byte 4, but 'LOT7'"},
    {"fixed length cut short by a separator", "]C1010950110153000<GS>10AB",
     "error: (01) at byte 4 has 13 characters, not 14"},
    {"fixed length cut short by the end", "]C11725063", "error: (17) at byte 4 has 5 characters, not 6"},
    {"missing separator after a variable AI", "]C110LOT7172506303710000000000000000",
     "error: (10) at byte 4 has 31 characters, more than 20: is a separator missing after it?"},
    {"missing separator after a fixed AI that needs one", "]C1422027610AB",
     "error: (422) at byte 4 has 8 characters, not 3: is a separator missing after it?"},
    {"over-long element at the end", "]C121ABCDEFGHIJKLMNOPQRSTU",
     "error: (21) at byte 4 has 21 characters, more than 20: is a separator missing after it?"},
    {"a predefined length running on", "]C1010950110153000312",
     "error: (12) at byte 20 has no data"},
    {"letter in a numeric AI", "]C10109501101A30003",
     "error: (01) at byte 4 holds 'A' at byte 14, where only digits belong"},
    {"character outside GS1's set", "]C110AB CD",
     "error: (10) at byte 4 holds ' ' at byte 8, a character GS1 data does not use"},
    {"AI without data", "]C110<GS>17250630", "error: (10) at byte 4 has no data"},
    {"too short a variable part", "]C1391097", "error: (3910) at byte 4 has 2 characters, fewer than 4"},
    {"nothing after the identifier", "]C1<GS>", "error: the GS1 scan holds no element"},
};

// Every scan in the table starts with "]C1", which is what makes the automatic format split it.
TEST(SplitScan, Gs1ElementStrings) {
  for (const auto& c : GS1_CASES) {
    EXPECT_EQ(split_written(c.scan, ScanFormat::automatic), c.expected) << c.name;
  }
}

// All three AIs have predefined lengths, so the string needs no separator and only the identifier
// in front differs between the rounds.
TEST(SplitScan, EveryGs1SymbologyIdentifierSplitsTheSame) {
  for (const char* id : {"]C1", "]e0", "]d2", "]Q3"}) {
    EXPECT_EQ(split_written(std::string(id) + "0109501101530003172506303103000750", ScanFormat::automatic),
              "(01)09501101530003 (17)250630 (3103)000750")
        << id;
  }
}

// The header "[)>" and its RS take bytes 1 to 4, so the first format number is at byte 5, its GS
// at 7 and its first element at 8. A data identifier runs up to and including its first letter, as
// in P, 1T or 25P, so 4711 has none. The over-long case counts identifier and data together: 1P
// and 96 characters make 98, one more than the 97 allowed.
const split_case ENVELOPE_CASES[] = {
    {"format 06", "[)><RS>06<GS>P4711-A<GS>Q12<GS>1T04800223<RS><EOT>", "(P)4711-A (Q)12 (1T)04800223"},
    {"format 06 in a QR code's identifier", "]Q1[)><RS>06<GS>25PX-9<GS>Q3<RS><EOT>", "(25P)X-9 (Q)3"},
    {"format 05", "[)><RS>05<GS>010950110153000310LOT7<GS>3724<RS><EOT>",
     "(01)09501101530003 (10)LOT7 (37)24"},
    {"two formats", "[)><RS>06<GS>P4711-A<RS>05<GS>17250630<RS><EOT>", "(P)4711-A (17)250630"},
    {"doubled separator in format 06", "[)><RS>06<GS>P4711-A<GS><GS>Q12<RS><EOT>", "(P)4711-A (Q)12"},
    {"no trailer", "[)><RS>06<GS>P4711-A<GS>Q12",
     "error: the 15434 envelope has no trailer (RS EOT) after format 06 at byte 5"},
    {"format trailer without the end", "[)><RS>06<GS>P4711-A<RS>",
     "error: the 15434 envelope has no trailer (RS EOT)"},
    {"bytes after the end", "[)><RS>06<GS>P4711-A<RS><EOT>X",
     "error: bytes after the 15434 envelope's end at byte 17"},
    {"format not split", "[)><RS>07<GS>free text<RS><EOT>",
     "error: 15434 format '07' at byte 5 is not split here: formats 05 (GS1) and 06 (data identifiers) are"},
    {"format without its GS", "[)><RS>06P4711-A<RS><EOT>", "error: 15434 format 06 at byte 5 has no GS after its number"},
    {"element without a data identifier", "[)><RS>06<GS>4711<RS><EOT>",
     "error: no data identifier at byte 8, but '4711'"},
    {"data identifier without data", "[)><RS>06<GS>P4711-A<GS>Q<RS><EOT>",
     "error: data identifier (Q) at byte 16 has no data"},
    {"element longer than a device message", "[)><RS>06<GS>Q1<GS>1P" + std::string(96, 'X') + "<RS><EOT>",
     "error: data identifier (1P) at byte 11 is 98 characters long, more than a device message takes (97)"},
    {"format 05 with an unknown AI, counted in the whole scan", "[)><RS>05<GS>0109501101530003050<RS><EOT>",
     "error: unknown AI (05) at byte 24"},
    {"empty format", "[)><RS>06<GS><RS><EOT>", "error: 15434 format 06 at byte 5 is empty"},
    {"empty envelope", "[)><RS><EOT>", "error: the 15434 envelope holds no element"},
};

// Naming the 15434 format must change nothing against recognising the envelope automatically,
// errors included. The suffix in the second message tells which of the two runs failed.
TEST(SplitScan, Iso15434Envelopes) {
  for (const auto& c : ENVELOPE_CASES) {
    EXPECT_EQ(split_written(c.scan, ScanFormat::automatic), c.expected) << c.name;
    EXPECT_EQ(split_written(c.scan, ScanFormat::iso15434), c.expected) << c.name << " (15434)";
  }
}

// The gs1 format differs from automatic in taking a scan without a symbology identifier as an
// element string, so a bare P4711-A becomes an error there. A scan that names another symbology
// (]C0) still goes on whole, and an envelope is still split. Under plain nothing is split or
// refused, not even "]C1<GS><GS>", which holds no element.
TEST(SplitScan, FormatDecidesWhatSplits) {
  const char* gs1 = "]C10109501101530003";
  const char* bare = "0109501101530003";
  const char* envelope = "[)><RS>06<GS>P4711-A<RS><EOT>";
  const char* other_symbology = "]C00109501101530003";
  struct {
    ScanFormat format;
    const char* scan;
    const char* expected;
  } cases[] = {
      {ScanFormat::automatic, gs1, "(01)09501101530003"},
      {ScanFormat::automatic, bare, "one message"},
      {ScanFormat::automatic, other_symbology, "one message"},
      {ScanFormat::automatic, "P4711-A", "one message"},
      {ScanFormat::gs1, gs1, "(01)09501101530003"},
      {ScanFormat::gs1, bare, "(01)09501101530003"},
      {ScanFormat::gs1, "P4711-A", "error: no AI at byte 1, but 'P471'"},
      {ScanFormat::gs1, other_symbology, "one message"},
      {ScanFormat::gs1, envelope, "(P)4711-A"},
      {ScanFormat::iso15434, gs1, "one message"},
      {ScanFormat::iso15434, bare, "one message"},
      {ScanFormat::plain, gs1, "one message"},
      {ScanFormat::plain, envelope, "one message"},
      {ScanFormat::plain, "]C1<GS><GS>", "one message"},
  };
  // The format is shown as its enumerator's number, because the same scan appears under several
  // formats and would not tell the cases apart.
  for (const auto& c : cases) {
    EXPECT_EQ(split_written(c.scan, c.format), c.expected) << c.scan << " as " << static_cast<int>(c.format);
  }
}

// The message is what a device gets: the identifier directly followed by the data, without the
// brackets that split_written adds for reading.
TEST(SplitScan, ElementMessageIsIdentifierAndData) {
  const SplitScan split = split_scan(scan_text("[)><RS>06<GS>1T04800223<RS><EOT>"), ScanFormat::automatic);
  // This must end the test when it fails, since the next line indexes the first element without a
  // check. The line after uses at(), which throws on an empty list.
  ASSERT_EQ(split.elements.size(), 1u);
  EXPECT_EQ(split.elements[0].message(), "1T04800223");
  EXPECT_EQ(split_scan("]C13103000750", ScanFormat::automatic).elements.at(0).message(), "3103000750");
}

// The words are not the enumerators' own names: "automatic" and "iso15434" are refused while
// "auto" and "15434" are taken. A known name with more behind it, such as "GS1x", is refused as
// well.
TEST(SplitScan, FormatNames) {
  EXPECT_EQ(scan_format_named("auto"), ScanFormat::automatic);
  EXPECT_EQ(scan_format_named("gs1"), ScanFormat::gs1);
  EXPECT_EQ(scan_format_named("15434"), ScanFormat::iso15434);
  EXPECT_EQ(scan_format_named("plain"), ScanFormat::plain);
  for (const char* bad : {"", "automatic", "GS1x", "iso15434"}) EXPECT_FALSE(scan_format_named(bad)) << bad;
}

// No elements give an empty text without the "left out:" lead, so a caller can tell by the text
// alone that nothing was dropped. Several are joined by a comma and a blank, in the order given.
TEST(SplitScan, LeftOutWords) {
  EXPECT_EQ(left_out_words({}), "");
  EXPECT_EQ(left_out_words({{"00", "340123450000000018"}}), "left out: (00) 340123450000000018");
  EXPECT_EQ(left_out_words({{"00", "340123450000000018"}, {"1T", "04800223"}}),
            "left out: (00) 340123450000000018, (1T) 04800223");
}

// An element string is read without lookahead, so no AI may begin another,
// and the first two digits must tell an AI's length for the words about an
// unknown one. Every element fits a device message.
TEST(Gs1AiTable, NoAiBeginsAnotherAndTwoDigitsTellTheLength) {
  // Padding to four digits lets the loop reach AIs that begin with zero: 100 becomes "0100", which
  // starts with (01). The buffer holds the four digits and the terminator.
  for (int n = 0; n < 10000; ++n) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04d", n);
    const std::string_view d(digits, 4);
    int found = 0;
    // Each number is tried as a two-, three- and four-digit AI, so two AIs of which one begins the
    // other meet in the same round and bring found to 2.
    for (std::size_t length = 2; length <= 4; ++length) {
      // The size comparison counts an AI only at its own length. A lookup of "010" that answered
      // with (01) would otherwise count that AI a second time.
      if (const gs1_ai* ai = gs1_ai_at(d.substr(0, length)); ai && ai->ai.size() == length) {
        ++found;
        // Identifier and data travel in one message, so both count towards the limit: (91) with
        // its 90 characters needs 92.
        EXPECT_LE(ai->ai.size() + ai->max_length(), std::size_t{ZOR_MESSAGE_TEXT_MAX}) << d;
        // Only the first two digits are handed over: "31" must already say 4, as it does for
        // (3103). That is how an unknown 3180 can be named with all four digits.
        EXPECT_EQ(gs1_ai_length(d.substr(0, 2)), length) << d;
      }
    }
    // Finding none is fine, as many numbers are no AI; only a second one breaks reading without
    // lookahead.
    EXPECT_LE(found, 1) << d;
  }
}

TEST(Gs1AiTable, LengthsAsWritten) {
  // The lengths are those of the data without the AI. Equal minimum and maximum do not make an AI
  // predefined: (422) always has 3 digits and still needs a separator when something follows,
  // whereas (414) does not.
  struct {
    const char* ai;
    std::size_t min, max;
    bool predefined;
  } cases[] = {
      {"00", 18, 18, true},  {"10", 1, 20, false},  {"3103", 6, 6, true}, {"3929", 1, 15, false},
      {"422", 3, 3, false},  {"8005", 6, 6, false}, {"253", 13, 30, false}, {"7007", 6, 12, false},
      {"4330", 6, 7, false}, {"91", 1, 90, false},  {"414", 13, 13, true},
  };
  for (const auto& c : cases) {
    const gs1_ai* ai = gs1_ai_at(c.ai);
    // The checks below read through this pointer, so a missing AI has to end the test here.
    ASSERT_TRUE(ai) << c.ai;
    EXPECT_EQ(ai->ai, c.ai);
    EXPECT_EQ(ai->min_length(), c.min) << c.ai;
    EXPECT_EQ(ai->max_length(), c.max) << c.ai;
    EXPECT_EQ(ai->predefined, c.predefined) << c.ai;
  }
  // Known leading digits are not enough: 3170 is refused although it begins with 31 as (3103)
  // does.
  for (const char* unknown : {"04", "3170", "3956", "3944", "89"}) EXPECT_FALSE(gs1_ai_at(unknown)) << unknown;
}

}  // namespace
}  // namespace zor::zorhost
