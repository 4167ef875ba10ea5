// LoadFile and VerifyValue over the data folder.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <fstream>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "host/service_call.h"
#include "support/named_case.h"

namespace zor::test {
namespace {

using namespace std::string_literals;

// The data folder and the helpers that write and load files come from the base fixture.
class FilesTest : public HostTest {};

// The records `host` loads for `name`, or "<not loaded>".
std::string loaded(zor::host::Host& host, const char* name) {
  const char* image = nullptr;
  uint32_t size = 0;
  if (serve(host, ZOR_LOAD_FILE, {a(name), a(&image), a(&size)}) != 0) return "<not loaded>";
  // Built from the size, since the image holds a NUL after each record and a plain C string would
  // stop at the first.
  return std::string(image, size);
}

// Ends a death test's child: its folder removed (the parent is done with
// it), 0 when there is no failure to tell.
[[noreturn]] void finish_child(const std::filesystem::path& folder, const char* failure) {
  // The overload with an error code does not throw, so a folder that cannot be removed does not
  // change the child's verdict.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (failure != nullptr) std::fprintf(stderr, "%s\n", failure);
  // The exit status is what the parent checks. std::exit does not unwind the stack, so the
  // caller's local objects are not destroyed.
  std::exit(failure == nullptr ? 0 : 1);
}

// Files named x exist both below and beside the folder, so a name that slipped through would find
// something to load. A refused load must leave both outputs as they were, which the 77 in `size`
// makes visible.
TEST_F(FilesTest, NamesThatReachOutsideTheFolderAreRefused) {
  write_bytes("x", "inside\n");
  std::filesystem::create_directories(folder_ / "sub");
  std::ofstream(folder_ / "sub" / "x") << "below\n";
  // A file beside the folder that "../" would reach.
  std::ofstream(folder_.parent_path() / "x") << "outside\n";
  for (const char* name : {"../x", "/etc/passwd", "..", ".", "", "sub/x", "sub\\x", "..\\x",
                           "C:x", "x/", "a..b"}) {
    SCOPED_TRACE(name);
    const char* image = nullptr;
    uint32_t size = 77;
    EXPECT_NE(load(name, &image, &size), 0);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(size, 77u);
  }
  // The s suffix keeps the NUL inside the literal; as a plain C string the expected text would end
  // before it and the comparison would fail.
  EXPECT_EQ(image_of("x"), "inside\0"s);
  std::filesystem::remove(folder_.parent_path() / "x");
  // 300 characters are more than the 255 bytes Linux allows in a file name, so the load must fail
  // cleanly instead of cutting the name.
  std::string long_name(300, 'n');
  EXPECT_EQ(image_of(long_name.c_str()), "<not loaded>");
}

TEST_F(FilesTest, WithoutADataFolderNoFileLoads) {
  // Not even one in the working directory.
  write_bytes("here.val", "x\n");
  auto previous = std::filesystem::current_path();
  // The working directory belongs to the whole process. It is put back before the checks, so a
  // failing one cannot leave later tests in this folder.
  std::filesystem::current_path(folder_);
  zor::host::Host bare;
  const char* image = nullptr;
  uint32_t size = 0;
  uint16_t answer = serve(bare, ZOR_LOAD_FILE, {a("here.val"), a(&image), a(&size)});
  std::filesystem::current_path(previous);
  EXPECT_NE(answer, 0);
  EXPECT_EQ(image, nullptr);
}

// Letter case is ignored in the requested name as well as in the one on disk, but the whole name
// has to match: HELP.VA finds nothing.
TEST_F(FilesTest, NamesMatchWithoutRegardToLetterCase) {
  write_bytes("help.val", "0001 help\n");
  write_bytes("Mixed.Val", "mixed\n");
  EXPECT_EQ(image_of("HELP.VAL"), "0001 help\0"s);
  EXPECT_EQ(image_of("help.val"), "0001 help\0"s);
  EXPECT_EQ(image_of("mIXED.vAL"), "mixed\0"s);
  EXPECT_EQ(image_of("HELP.VA"), "<not loaded>");
  EXPECT_EQ(image_of("missing.val"), "<not loaded>");
}

// Help.Val matches neither file exactly, so the order of bytes decides: 'H' comes before 'h',
// which picks HELP.VAL.
TEST_F(FilesTest, AnExactNameWinsOverOneThatDiffersInCase) {
  write_bytes("help.val", "lower\n");
  write_bytes("HELP.VAL", "upper\n");
  EXPECT_EQ(image_of("HELP.VAL"), "upper\0"s);
  EXPECT_EQ(image_of("help.val"), "lower\0"s);
  EXPECT_EQ(image_of("Help.Val"), "upper\0"s);  // the first in byte order
}

TEST_F(FilesTest, LinesBecomeNulEndedRecords) {
  // A line ends at LF, and a CR goes with it only when it stands directly before. An unfinished
  // last line still becomes a record, and a final Ctrl-Z is dropped without adding one.
  struct { const char* what; std::string file; std::string records; } cases[] = {
      {"LF", "a\nbb\nccc\n", "a\0bb\0ccc\0"s},
      {"CRLF", "a\r\nbb\r\nccc\r\n", "a\0bb\0ccc\0"s},
      {"mixed line ends", "a\r\nbb\nccc\r\n", "a\0bb\0ccc\0"s},
      {"no final line end", "a\nbb", "a\0bb\0"s},
      {"Ctrl-Z after the last line", "a\r\nbb\r\n\x1A", "a\0bb\0"s},
      {"Ctrl-Z ends a last line without line end", "a\r\nbb\x1A", "a\0bb\0"s},
      {"empty lines are empty records", "a\n\nb\n", "a\0\0b\0"s},
      {"empty file", "", ""},
      {"CR inside a line stays", "a\rb\n", "a\rb\0"s},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new name for each row keeps one row's image from answering for the next.
    std::string name = "f" + std::to_string(n++) + ".val";
    write_bytes(name, c.file);
    const char* image = nullptr;
    // The 99 shows that the size is written even for an empty file, whose image must still be a
    // pointer other than null.
    uint32_t size = 99;
    ASSERT_EQ(load(name.c_str(), &image, &size), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(image, size), c.records);
  }
}

// The host reads a file in pieces of 128 KiB and cuts each as it comes: a
// line end, a CR or the Ctrl-Z mark on either side of a piece's end gives
// the records of the file read at once. All under one name, rewritten each
// time larger or smaller, since a file read again goes into the memory of
// its last version.
TEST_F(FilesTest, LinesCutAcrossReadPieces) {
  constexpr std::size_t PIECE = 128 * 1024;
  struct { const char* tail; std::string records; } tails[] = {
      {"\r\ny\n", "\0y\0"s},
      {"\rz\n", "\rz\0"s},      // a CR before another byte stays
      {"\r\r\n", "\r\0"s},
      {"\r", "\r\0"s},           // a CR at the very end is no line end
      {"\x1A", "\0"s},
      {"\r\x1A", "\r\0"s},
      {"\n\x1A", "\0"s},
      {"\n\x1A\n", "\0\x1A\0"s},  // a Ctrl-Z before the end is a character
  };
  for (std::size_t before : {PIECE - 2, PIECE - 1, PIECE, 2 * PIECE - 1}) {
    for (const auto& t : tails) {
      SCOPED_TRACE(std::to_string(before) + " bytes, then " + ::testing::PrintToString(std::string(t.tail)));
      write_bytes("cut.val", std::string(before, 'x') + t.tail);
      const std::string image = image_of("cut.val");
      EXPECT_EQ(image.find_first_not_of('x'), before);
      EXPECT_EQ(image.substr(std::min(before, image.size())), t.records);
    }
  }
  // Short CRLF lines: a piece ends between a CR and its LF again and again.
  std::string file, records;
  for (int n = 0; n < 100000; ++n) {
    file += "a\r\n";
    records += "a\0"s;
  }
  write_bytes("cut.val", file);
  const std::string image = image_of("cut.val");
  const auto same = std::size_t(
      std::mismatch(image.begin(), image.end(), records.begin(), records.end()).first - image.begin());
  EXPECT_EQ(image.size(), records.size());
  EXPECT_EQ(same, image.size()) << "the bytes that match from the start";
  write_bytes("cut.val", "small\r\n");
  EXPECT_EQ(image_of("cut.val"), "small\0"s);
}

TEST_F(FilesTest, AnUnchangedFileIsNotReadAgain) {
  write_bytes("list.val", "a\nb\n");
  const char* first = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(load("list.val", &first, &size), 0);
  // Counted after the first load. Of the 200 loads that follow, only the first under the spelling
  // LIST.VAL goes to disk, hence one more read; list.val keeps giving the same pointer.
  uint64_t reads = host.disk_reads();
  for (int i = 0; i < 100; ++i) {
    const char* again = nullptr;
    ASSERT_EQ(load("LIST.VAL", &again, &size), 0);  // another spelling reads once more
    ASSERT_EQ(load("list.val", &again, &size), 0);
    EXPECT_EQ(again, first);
  }
  EXPECT_EQ(host.disk_reads(), reads + 1);
}

TEST_F(FilesTest, TouchingAFileWithoutChangingItDoesNotReadItAgain) {
  write_bytes("list.val", "a\n");
  ASSERT_EQ(image_of("list.val"), "a\0"s);
  uint64_t reads = host.disk_reads();
  // A change of mode touches the file's attributes but not its content, so the kept image stays
  // valid and the read count must not move.
  ASSERT_EQ(::chmod((folder_ / "list.val").c_str(), 0600), 0);  // attributes only
  EXPECT_EQ(image_of("list.val"), "a\0"s);
  EXPECT_EQ(host.disk_reads(), reads);
}

TEST_F(FilesTest, ARewrittenFileIsLoadedAgainAtOnce) {
  // Same size each time, written within the same clock tick: only knowing
  // that the file was written tells the versions apart.
  for (int round = 0; round < 200; ++round) {
    // The number runs from 1000 to 1199, so the file is six bytes in each round and its size never
    // gives the change away. The expected image has a NUL in place of the line end.
    const std::string text = 'v' + std::to_string(1000 + round) + '\n';
    write_bytes("list.val", text);
    ASSERT_EQ(image_of("list.val"), text.substr(0, text.size() - 1) + '\0') << "round " << round;
  }
}

TEST_F(FilesTest, ChangesOfEveryKindAreSeen) {
  write_bytes("list.val", "old\n");
  ASSERT_EQ(image_of("list.val"), "old\0"s);

  // The rename puts a finished file under the name without writing to list.val itself, so noticing
  // writes alone would miss it.
  write_bytes("other.val", "new\n");  // replaced by renaming another file over it
  std::filesystem::rename(folder_ / "other.val", folder_ / "list.val");
  EXPECT_EQ(image_of("list.val"), "new\0"s);

  std::filesystem::remove(folder_ / "list.val");
  EXPECT_EQ(image_of("list.val"), "<not loaded>");

  // The exact name is gone, so this load succeeds only if the search without regard to case is
  // made again after the earlier failure.
  write_bytes("LIST.VAL", "came back\n");  // in another letter case
  EXPECT_EQ(image_of("list.val"), "came back\0"s);

  std::ofstream(folder_ / "LIST.VAL", std::ios::app) << "appended\n";
  EXPECT_EQ(image_of("list.val"), "came back\0appended\0"s);
}

// The folder made anew has the same path but is another directory to the system, so a watch on the
// old one stays silent. The last rewrite has the same length as the text before it and shows that
// changes in the new folder are noticed.
TEST_F(FilesTest, AFolderReplacedUnderTheHostIsStillRead) {
  write_bytes("list.val", "first\n");
  ASSERT_EQ(image_of("list.val"), "first\0"s);
  std::filesystem::remove_all(folder_);
  EXPECT_EQ(image_of("list.val"), "<not loaded>");
  std::filesystem::create_directories(folder_);
  write_bytes("list.val", "second\n");
  EXPECT_EQ(image_of("list.val"), "second\0"s);
  write_bytes("list.val", "third!\n");
  EXPECT_EQ(image_of("list.val"), "third!\0"s);
}

// The caller holds a pointer into memory the host owns. It has to survive a rewrite on disk and
// the load of another file; the next load of a.val may replace it, so the old pointer is not read
// after that.
TEST_F(FilesTest, TheImageStaysUnchangedUntilTheNextLoadOfThatFile) {
  write_bytes("a.val", "alpha\n");
  write_bytes("b.val", "beta\n");
  const char* image = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(load("a.val", &image, &size), 0);
  write_bytes("a.val", "changed\n");
  EXPECT_EQ(image_of("b.val"), "beta\0"s);  // loading another file keeps it too
  EXPECT_EQ(std::string(image, size), "alpha\0"s);
  EXPECT_EQ(image_of("a.val"), "changed\0"s);
}

TEST_F(FilesTest, NamesOfOtherThanFilesDoNotLoad) {
  std::filesystem::create_directories(folder_ / "dir.val");
  // Opening a pipe to read normally blocks until someone writes, so a host that opened it without
  // looking would hang this test. The two spellings cover the exact name and the search by case.
  ASSERT_EQ(::mkfifo((folder_ / "pipe.val").c_str(), 0600), 0);
  EXPECT_EQ(image_of("dir.val"), "<not loaded>");
  EXPECT_EQ(image_of("PIPE.VAL"), "<not loaded>");  // and no wait for a writer
  EXPECT_EQ(image_of("pipe.val"), "<not loaded>");
}

TEST_F(FilesTest, AFileThatCannotBeReadIsNotLoaded) {
  write_bytes("locked.val", "secret\n");
  write_bytes("open.val", "public\n");
  ::chmod((folder_ / "locked.val").c_str(), 0);
  // Mode 0 stops an ordinary user, who can make the check right here. Root passes access() all the
  // same and goes on to the child process below.
  if (::access((folder_ / "locked.val").c_str(), R_OK) != 0) {
    EXPECT_EQ(image_of("locked.val"), "<not loaded>");
    return;
  }
  // Root reads every file: a child process gives that up first, keeping the
  // folder its own so that it can remove it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The order of the calls matters: changing the owner and the group needs root's rights, so
  // setuid comes last. The second file has to load, or a child that could read nothing at all
  // would pass as well.
  EXPECT_EXIT(
      {
        if (::chown(folder_.c_str(), 65534, 65534) != 0 || ::setgid(65534) != 0 ||
            ::setuid(65534) != 0)
          finish_child(folder_, "cannot give up root");
        zor::host::Host nobody;
        nobody.set_data_folder(folder_);
        finish_child(folder_, loaded(nobody, "locked.val") != "<not loaded>" ? "an unreadable file loaded"
                              : loaded(nobody, "open.val") != "public\0"s  ? "a readable file did not load"
                                                                            : nullptr);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FilesTest, VerifyValueLooksForWholeRecords) {
  write_bytes("parts.val", "A100\r\nB200\r\nC300\r\n");
  // Kind '3' wants the value present and '2' wants it absent: 0 means the wish is met, 1 that it
  // is not. A file that is missing or refused gives 4 for either kind, so absence is never
  // confirmed by a file that was not read.
  struct { const char* file; char kind; const char* value; uint16_t answer; } cases[] = {
      {"PARTS.VAL", '3', "B200", 0},   // must be present, is
      {"PARTS.VAL", '3', "B20", 1},    // a prefix is not a record
      {"PARTS.VAL", '3', "B2000", 1},
      {"PARTS.VAL", '3', "b200", 1},   // values compare exactly
      {"PARTS.VAL", '3', "", 1},
      {"PARTS.VAL", '2', "B200", 1},   // must be absent, is present
      {"PARTS.VAL", '2', "D400", 0},
      {"parts.val", '3', "C300", 0},
      {"NONE.VAL", '3', "A100", 4},
      {"NONE.VAL", '2', "A100", 4},
      {"../parts.val", '3', "A100", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.kind + " " + c.value);
    // The kind travels as the character's code, not as the number 2 or 3.
    EXPECT_EQ(serve(host, ZOR_VERIFY_VALUE, {a(c.file), b(uint8_t(c.kind)), a(c.value)}), c.answer);
  }
}

// A binary search would fail here: looking for zeta it would meet alpha in the middle, go on to
// the right and find only mu.
TEST_F(FilesTest, VerifyValueDoesNotRelyOnSortedFiles) {
  write_bytes("unsorted.val", "zeta\nalpha\nmu\n");
  for (const char* value : {"zeta", "alpha", "mu"})
    EXPECT_EQ(serve(host, ZOR_VERIFY_VALUE, {a("unsorted.val"), b('3'), a(value)}), 0) << value;
  EXPECT_EQ(serve(host, ZOR_VERIFY_VALUE, {a("unsorted.val"), b('3'), a("beta")}), 1);
}

// Verification must not answer from an old image: after the rewrite the former value is gone and
// the new one is found. Both texts have the same length, so the size does not help.
TEST_F(FilesTest, VerifyValueSeesARewrittenFile) {
  write_bytes("list.val", "one\n");
  EXPECT_EQ(serve(host, ZOR_VERIFY_VALUE, {a("list.val"), b('3'), a("one")}), 0);
  write_bytes("list.val", "two\n");
  EXPECT_EQ(serve(host, ZOR_VERIFY_VALUE, {a("list.val"), b('3'), a("one")}), 1);
  EXPECT_EQ(serve(host, ZOR_VERIFY_VALUE, {a("list.val"), b('3'), a("two")}), 0);
}

// on_verified is told where each answer came from and what it was: the
// data folder's file (a missing one too), a name's verifier, the GS1 checks.
TEST_F(FilesTest, VerifyValueTellsWhereEachAnswerCameFrom) {
  using source = host::Host::verify_source;
  write_bytes("parts.val", "A100\n");
  host.set_verifier("LOTS.VAL", [](std::string_view value, char) {
    return value == "L1" ? host::Host::verify_answer::present : host::Host::verify_answer::timed_out;
  }, source::function);
  std::vector<std::pair<source, uint16_t>> told;
  host.on_verified = [&](source from, uint16_t answer, std::chrono::nanoseconds took) {
    EXPECT_GE(took.count(), 0);
    told.emplace_back(from, answer);
  };
  struct { const char* file; const char* value; source from; uint16_t answer; } cases[] = {
      {"PARTS.VAL", "A100", source::file, ZOR_VERIFY_VALID},
      {"PARTS.VAL", "B200", source::file, ZOR_VERIFY_NOT_VALID},
      {"NONE.VAL", "A100", source::file, ZOR_VERIFY_NO_FILE},
      {"LOTS.VAL", "L1", source::function, ZOR_VERIFY_VALID},
      {"LOTS.VAL", "L2", source::function, ZOR_VERIFY_UNANSWERED},
      {"GS1CHECK.VAL", "09501101530003", source::check, ZOR_VERIFY_VALID},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.value);
    told.clear();
    EXPECT_EQ(serve(host, ZOR_VERIFY_VALUE, {a(c.file), b(uint8_t('3')), a(c.value)}), c.answer);
    EXPECT_EQ(told, (std::vector<std::pair<source, uint16_t>>{{c.from, c.answer}}));
  }
}

// Open descriptors of this process.
std::size_t open_descriptors() {
  // The iterator's own descriptor is counted too. It is there on each call, so it cancels out when
  // two counts are compared.
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(FilesTest, HostsLeaveNoDescriptorsBehind) {
  write_bytes("list.val", "a\n");
  // The fixture's host loads once before the count, so whatever it opens on first use is part of
  // the baseline and not taken for a leak.
  ASSERT_EQ(image_of("list.val"), "a\0"s);
  const std::size_t before = open_descriptors();
  for (int i = 0; i < 50; ++i) {
    // Destroyed at the end of each round, which must close all it opened; a single descriptor left
    // behind in a round would add 50 to the count.
    zor::host::Host other;
    other.set_data_folder(folder_);
    other.set_data_folder(folder_);  // a second folder drops the first watch
    const char* image = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(serve(other, ZOR_LOAD_FILE, {a("list.val"), a(&image), a(&size)}), 0);
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(FilesTest, EachThreadSeesItsOwnRewrite) {
  // Loads alternate between this thread and a new one each round, each
  // loading what it has just written.
  for (int round = 0; round < 100; ++round) {
    // The remainder keeps the number to one digit, so both threads write files of three bytes and
    // the two characters before the line end are the record.
    const std::string mine = 'm' + std::to_string(round % 10) + '\n';
    write_bytes("list.val", mine);
    ASSERT_EQ(image_of("list.val"), mine.substr(0, 2) + '\0') << "round " << round;
    std::string seen;
    const std::string theirs = 't' + std::to_string(round % 10) + '\n';
    // The thread is joined before `seen` is read and before the next round, so the host is used
    // from different threads but never from two at once.
    std::thread([&] {
      write_bytes("list.val", theirs);
      seen = image_of("list.val");
    }).join();
    ASSERT_EQ(seen, theirs.substr(0, 2) + '\0') << "round " << round;
  }
}

// A file that changes without an event in the data folder: its image is
// kept only while its size and modification time stay.
TEST_F(FilesTest, LinkedFilesAreCheckedOnEveryLoad) {
  // The target lies beside the data folder, with a name derived from it, so writing there raises
  // no event in the folder itself.
  const std::filesystem::path outside = folder_.parent_path() / (folder_.filename().string() + "-outside");
  std::filesystem::create_directories(outside);
  struct {
    const char* what;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*link)(const std::filesystem::path& target, const std::filesystem::path& name);
  } cases[] = {
      {"symbolic link", [](const auto& target, const auto& name) {
         std::filesystem::create_symlink(target, name);
       }},
      {"hard link", [](const auto& target, const auto& name) {
         std::filesystem::create_hard_link(target, name);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path target = outside / (std::string(c.what) + ".val");
    std::ofstream(target, std::ios::trunc) << "first\n";
    c.link(target, folder_ / "linked.val");
    ASSERT_EQ(image_of("linked.val"), "first\0"s);
    const uint64_t reads = host.disk_reads();
    EXPECT_EQ(image_of("linked.val"), "first\0"s);
    EXPECT_EQ(host.disk_reads(), reads);  // unchanged: not read again
    // Longer than "first", so the size alone gives the change away even if both writes carry the
    // same modification time.
    std::ofstream(target, std::ios::trunc) << "second one\n";
    EXPECT_EQ(image_of("linked.val"), "second one\0"s);
    // The next row creates its link under this same name, which fails while the old one exists.
    std::filesystem::remove(folder_ / "linked.val");
  }
  std::filesystem::remove_all(outside);
}

// Links are followed, also out of the folder; refused, a link that leaves
// the folder is a refused name (3), while links within it still load, and
// the front end is told which file and why, once a file.
TEST_F(FilesTest, LinksLeavingTheFolderCanBeRefused) {
  const std::filesystem::path outside = folder_.parent_path() / (folder_.filename().string() + "-out");
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "MASTER.VAL") << "shared\n";
  write_bytes("own.val", "own\n");
  std::filesystem::create_symlink(outside / "MASTER.VAL", folder_ / "parts.val");
  std::filesystem::create_symlink("own.val", folder_ / "alias.val");
  // A relative link is resolved from the folder it lies in, so this one climbs out through the
  // parent and reaches the same file as parts.val.
  std::filesystem::create_symlink("../" + outside.filename().string() + "/MASTER.VAL",
                                  folder_ / "relative.val");
  std::vector<std::string> told;
  host.on_file_problem = [&](const std::string& name, const std::string& reason) {
    told.push_back(name + ": " + reason);
  };
  EXPECT_EQ(image_of("parts.val"), "shared\0"s) << "followed by default";
  host.set_links_outside(false);
  host.set_data_folder(folder_);
  const char* image = nullptr;
  uint32_t size = 0;
  // parts.val is asked for twice and refused twice, yet `told` ends with one entry for it. The
  // other file is reported in the spelling of the request, not the one on disk.
  for (const char* name : {"parts.val", "RELATIVE.VAL", "parts.val"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(load(name, &image, &size), ZOR_LOAD_REFUSED);
  }
  // This link's target is in the folder too, so being a link is no reason for refusal; where it
  // leads decides.
  EXPECT_EQ(image_of("alias.val"), "own\0"s);
  EXPECT_EQ(image_of("own.val"), "own\0"s);
  const std::string why = "it is a link to a file outside the data folder (--no-links-outside)";
  EXPECT_EQ(told, (std::vector<std::string>{"parts.val: " + why, "RELATIVE.VAL: " + why}));
  std::filesystem::remove_all(outside);
}

TEST_F(FilesTest, WhyAFileDoesNotLoadInWords) {
  std::filesystem::create_directories(folder_ / "dir.val");
  ASSERT_EQ(::mkfifo((folder_ / "pipe.val").c_str(), 0600), 0);
  // The link exists but its target does not, so the reason is the system's own error text instead
  // of the sentence for a name that is not in the folder.
  std::filesystem::create_symlink(folder_ / "gone.val", folder_ / "dangling.val");
  std::map<std::string, std::string> told;
  host.on_file_problem = [&](const std::string& name, const std::string& reason) { told[name] = reason; };
  const struct {
    const char* name;
    std::string reason;
  } cases[] = {
      {"none.val", "there is no such file in " + folder_.string()},
      {"DIR.VAL", "it is a folder"},
      {"pipe.val", "it is not a regular file"},
      {"dangling.val", "No such file or directory"},
      {"../x.val", "the name reaches outside the data folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image_of(c.name), "<not loaded>");
    // Looking up a name that was never reported gives an empty string, so a missing report fails
    // here like a wrong one.
    EXPECT_EQ(told[c.name], c.reason);
  }
  const char* value = "A1";
  EXPECT_EQ(serve(host, ZOR_VERIFY_VALUE, {a("check.val"), b('3'), a(value)}), ZOR_VERIFY_NO_FILE);
  EXPECT_EQ(told["check.val"], "there is no such file in " + folder_.string()) << "verification too";
}

#if defined(__NR_io_uring_setup) && defined(__NR_io_uring_enter)
// Where the kernel refuses io_uring (a container's system call filter, a
// disabled switch), the host reads the folder's events instead. A child
// process refuses itself one system call and walks the changes.
//
// Runs in the child: refuses `refused` to this process, rewrites and loads a
// file, and exits 0 when every load gave what was written.
[[noreturn]] void walk_changes_refusing(long refused, const std::filesystem::path& folder) {
  // The filter loads the number of the system call and compares it. On a match it goes on to the
  // next statement, which makes the call fail with EPERM; otherwise it skips that one and allows
  // the call.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(refused), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{sizeof filter / sizeof filter[0], filter};
  // The first call must come first: without it the kernel accepts a filter only from a privileged
  // process. Where filters are not available the child exits with 0, so the test passes without
  // having checked anything.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::fprintf(stderr, "no system call filter here\n");
    finish_child(folder, nullptr);
  }
  // Created after the filter is in place, so that the host meets the refusal from its very first
  // call.
  zor::host::Host host;
  host.set_data_folder(folder);
  for (int round = 0; round < 50; ++round) {
    std::string text = "v" + std::to_string(round % 10) + "\n";
    std::ofstream(folder / "list.val", std::ios::trunc) << text;
    if (loaded(host, "list.val") != text.substr(0, 2) + '\0') finish_child(folder, "a stale image");
  }
  // Falling back to reading everything each time would pass the loop above; the read count shows
  // that an unchanged file is still answered from its kept image.
  const uint64_t reads = host.disk_reads();
  loaded(host, "list.val");
  if (host.disk_reads() != reads) finish_child(folder, "an unchanged file was read again");
  std::filesystem::remove(folder / "list.val");
  finish_child(folder, loaded(host, "list.val") != "<not loaded>" ? "a removed file still loads" : nullptr);
}

struct refusal_case {
  const char* name;
  long syscall_number;
};

// GoogleTest finds this by its name and prints the case in words; otherwise it would show the raw
// bytes of the struct, a pointer among them.
void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class FilesWithoutTheRing : public FilesTest, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(FilesWithoutTheRing, StillSeeEveryChange) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A filter cannot be taken off again, so it is installed in a child process and the tests that
  // follow keep all their system calls.
  EXPECT_EXIT(walk_changes_refusing(GetParam().syscall_number, folder_),
              ::testing::ExitedWithCode(0), "");
}

// One case refuses to create the ring; the other lets it be created and refuses its use, so the
// host also has to fall back when the first step has already succeeded.
INSTANTIATE_TEST_SUITE_P(Refusals, FilesWithoutTheRing,
                         ::testing::Values(refusal_case{"SetUpRefused", __NR_io_uring_setup},
                                           refusal_case{"SubmitRefused", __NR_io_uring_enter}),
                         named_case{});
#endif

}  // namespace
}  // namespace zor::test
