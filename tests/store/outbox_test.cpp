// The outbox with SQLite on both sides: the local file and a "remote"
// ledger another connection can lock, which makes the ledger unreachable
// for as long as it holds the lock. A terminal killed in the middle of its
// work is a child process that ends without running any destructor.
#include "outbox.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace zor::host {
namespace {

namespace fs = std::filesystem;

const char* LEDGER_SCHEMA =
    "CREATE TABLE receipts (terminal TEXT NOT NULL, seq INTEGER NOT NULL, lot TEXT NOT NULL UNIQUE,"
    " quantity REAL, PRIMARY KEY (terminal, seq))";
const char* BOOKING =
    "INSERT INTO receipts (terminal, seq, lot, quantity) VALUES (?, ?, ?, ?) "
    "ON CONFLICT (terminal, seq) DO NOTHING";

class OutboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("zor-outbox-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ledger_ = std::make_shared<sqlite_store>(folder_ / "LEDGER.db");
    ledger_->exec(LEDGER_SCHEMA, {});
    ledger_->set_timeout(std::chrono::milliseconds(50));
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::unique_ptr<outbox> open(const std::string& terminal = "T1") {
    return std::make_unique<outbox>(std::make_shared<sqlite_store>(folder_ / (terminal + ".db")),
                                    ledger_, BOOKING, terminal);
  }
  // Another process's write transaction on the ledger: unreachable until unlock().
  void lock() {
    locker_ = std::make_unique<sqlite_store>(folder_ / "LEDGER.db");
    locker_->begin();
    locker_->exec("INSERT INTO receipts VALUES ('LOCK', 0, 'LOCK', 0)", {});
  }
  void unlock() {
    locker_->rollback();
    locker_.reset();
  }
  std::vector<std::string> lots(const std::string& terminal) {
    std::vector<std::string> found;
    const store_value t = terminal;
    for (auto& row : ledger_->query("SELECT lot FROM receipts WHERE terminal = ? ORDER BY seq",
                                    std::span(&t, 1))) {
      found.push_back(std::get<std::string>(row[0].second));
    }
    return found;
  }
  static std::vector<store_value> row(const char* lot) { return {std::string(lot), 1.5}; }

  // Runs `work` in a child that then ends at once, as a killed terminal does.
  template <typename F>
  void killed_after(F work) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      work();
      _exit(::testing::Test::HasFailure() ? 1 : 0);  // the child's failed checks fail the test
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  fs::path folder_;
  std::shared_ptr<sqlite_store> ledger_;
  std::unique_ptr<sqlite_store> locker_;
};

TEST_F(OutboxTest, SendsAtOnceAndRefusesARowTheLedgerRefuses) {
  auto box = open();
  EXPECT_EQ(box->post(row("L1")).state, outbox::outcome::sent);
  outbox::entry refused = box->post(row("L1"));
  EXPECT_EQ(refused.state, outbox::outcome::refused);
  EXPECT_NE(refused.message.find("receipts.lot"), std::string::npos) << refused.message;
  EXPECT_EQ(box->post(row("L2")).state, outbox::outcome::sent);
  EXPECT_EQ(lots("T1"), (std::vector<std::string>{"L1", "L2"}));
  EXPECT_EQ(box->pending(), 0);
  EXPECT_TRUE(box->refused().empty());  // the post said so already
}

TEST_F(OutboxTest, RowsWaitWhileTheLedgerIsUnreachableAndGoInTheirOrder) {
  auto box = open();
  lock();
  EXPECT_EQ(box->post(row("L1")).state, outbox::outcome::waiting);
  EXPECT_EQ(box->post(row("L2")).state, outbox::outcome::waiting);
  EXPECT_EQ(box->pending(), 2);
  EXPECT_EQ(box->deliver(), 2);
  unlock();
  EXPECT_EQ(box->post(row("L3")).state, outbox::outcome::sent);
  EXPECT_EQ(box->pending(), 0);
  EXPECT_EQ(lots("T1"), (std::vector<std::string>{"L1", "L2", "L3"}));
}

// While the terminal waits for the operator: not at every wait, but once
// the second since the last failed try has passed.
TEST_F(OutboxTest, IdleSendsWaitingRowsOnceASecondHasPassed) {
  auto box = open();
  lock();
  EXPECT_EQ(box->post(row("L1")).state, outbox::outcome::waiting);
  unlock();
  box->idle();
  EXPECT_EQ(box->pending(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  box->idle();
  EXPECT_EQ(box->pending(), 0);
  EXPECT_EQ(lots("T1"), (std::vector<std::string>{"L1"}));
}

// A row sent inside the script's transaction on the ledger would be undone
// with it, while the outbox had it as sent.
TEST_F(OutboxTest, NothingIsSentInsideATransactionOnTheLedger) {
  auto box = open();
  ledger_->begin();
  EXPECT_EQ(box->post(row("L1")).state, outbox::outcome::waiting);
  ledger_->rollback();
  EXPECT_EQ(box->deliver(), 0);
  EXPECT_EQ(lots("T1"), (std::vector<std::string>{"L1"}));
}

// A refusal stays until the script says it was shown: a terminal killed
// while the first of them is on the screen shows them all again.
TEST_F(OutboxTest, ARowRefusedAfterItWaitedStaysUntilSeen) {
  auto second = open("T2");
  killed_after([&] {
    auto first = open("T1");
    lock();
    EXPECT_EQ(first->post(row("L1")).state, outbox::outcome::waiting);
    EXPECT_EQ(first->post(row("L2")).state, outbox::outcome::waiting);
    unlock();
    EXPECT_EQ(second->post(row("L1")).state, outbox::outcome::sent);
    EXPECT_EQ(second->post(row("L2")).state, outbox::outcome::sent);
    EXPECT_EQ(first->flush(std::chrono::milliseconds(0)), 0);
    ASSERT_EQ(first->refused().size(), 2u);
    first->seen(first->refused().at(0).sequence);
    first.release();  // killed while the second refusal is on the screen
  });
  auto first = open("T1");
  auto refused = first->refused();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(std::get<std::string>(refused[0].values.at(0)), "L2");
  EXPECT_EQ(refused[0].state, outbox::outcome::refused);
  EXPECT_EQ(first->refused().size(), 1u);  // handed out again until seen
  // The next post acknowledges its own outcome only.
  EXPECT_EQ(first->post(row("L3")).state, outbox::outcome::sent);
  EXPECT_EQ(first->post(row("L4")).state, outbox::outcome::sent);
  ASSERT_EQ(first->refused().size(), 1u);
  first->seen(refused[0].sequence);
  EXPECT_TRUE(first->refused().empty());
  EXPECT_EQ(lots("T1"), (std::vector<std::string>{"L3", "L4"}));
}

// Killed after a post: the next start hands the row back, in the state it
// has when asked. The row that waited is refused by a delivery before the
// script asks (another terminal booked its lot meanwhile): it is reported
// refused, not as the waiting row it was at the start.
TEST_F(OutboxTest, APostWhoseOutcomeWasNeverTakenIsRecoveredAsItStandsWhenAsked) {
  killed_after([&] { open().release(); });
  EXPECT_FALSE(open()->recovered().has_value());  // nothing was under way

  killed_after([&] {
    auto box = open();
    box->post(row("L1"));
    box.release();  // killed: its outcome never acknowledged
  });
  {
    auto box = open();
    auto recovered = box->recovered();
    ASSERT_TRUE(recovered.has_value());
    EXPECT_EQ(recovered->state, outbox::outcome::sent);
    EXPECT_EQ(std::get<std::string>(recovered->values.at(0)), "L1");
    box->seen(recovered->sequence);
    EXPECT_FALSE(box->recovered().has_value());
  }
  EXPECT_FALSE(open()->recovered().has_value());  // closed normally

  lock();
  killed_after([&] {
    auto box = open();
    box->post(row("L2"));
    box.release();
  });
  unlock();
  auto other = open("T2");
  EXPECT_EQ(other->post(row("L2")).state, outbox::outcome::sent);
  killed_after([&] {
    auto box = open();
    EXPECT_EQ(box->pending(), 1);
    EXPECT_EQ(box->deliver(), 0);  // refused, before the script asks
    auto recovered = box->recovered();
    ASSERT_TRUE(recovered.has_value());
    EXPECT_EQ(recovered->state, outbox::outcome::refused);
    EXPECT_TRUE(box->refused().empty());  // told once, as the recovered post
    box.release();  // killed while the refusal is on the screen
  });
  auto box = open();
  auto recovered = box->recovered();
  ASSERT_TRUE(recovered.has_value());
  EXPECT_EQ(recovered->state, outbox::outcome::refused);
  EXPECT_EQ(box->post(row("L3")).state, outbox::outcome::sent);  // acknowledges the refusal
  EXPECT_TRUE(box->refused().empty());
  EXPECT_EQ(lots("T1"), (std::vector<std::string>{"L1", "L3"}));
}

// A recovered post told as waiting, and refused afterwards, is a refusal
// the script has not shown yet.
TEST_F(OutboxTest, ARecoveredPostRefusedAfterItWasToldIsAmongTheRefused) {
  lock();
  killed_after([&] {
    auto box = open();
    box->post(row("L1"));
    box.release();
  });
  auto box = open();
  ASSERT_EQ(box->recovered().value().state, outbox::outcome::waiting);  // still unreachable
  unlock();
  EXPECT_EQ(open("T2")->post(row("L1")).state, outbox::outcome::sent);
  EXPECT_EQ(box->deliver(), 0);
  auto refused = box->refused();
  ASSERT_EQ(refused.size(), 1u);
  box->seen(refused[0].sequence);
  EXPECT_FALSE(box->recovered().has_value());
  EXPECT_TRUE(box->refused().empty());
}

// Moved aside with its claim file, as the refusal below tells the operator
// to do, the outbox starts afresh and never reuses a key.
TEST_F(OutboxTest, ANewOutboxFileNeverReusesTheKeysOfALostOne) {
  open()->post(row("L1"));
  for (const char* file : {"T1.db", "T1.db-wal", "T1.db-shm", "T1.db-outbox.lock"}) {
    fs::remove(folder_ / file);
  }
  EXPECT_EQ(open()->post(row("L2")).state, outbox::outcome::sent);
  EXPECT_EQ(lots("T1"), (std::vector<std::string>{"L1", "L2"}));
}

// An outbox file that lost rows (emptied, replaced, its write-ahead log
// lost after a crash) is refused with words that name it, instead of
// starting afresh without the rows that waited there.
TEST_F(OutboxTest, AnOutboxFileThatLostRowsIsRefused) {
  struct damage {
    const char* name;
    void (*apply)(const fs::path& db);
    const char* words;
  };
  const damage cases[] = {
      {"emptied", [](const fs::path& db) { fs::resize_file(db, 0); fs::remove(db.string() + "-wal"); },
       "the file holds none"},
      {"its log lost", [](const fs::path& db) { fs::remove(db.string() + "-wal"); },
       "the file holds them only up to"},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(d.name);
    for (const char* file : {"T1.db", "T1.db-wal", "T1.db-shm", "T1.db-outbox.lock"}) {
      fs::remove(folder_ / file);
    }
    open()->post(row("L1"));  // closed: its log is in the file
    ledger_->exec("DELETE FROM receipts", {});
    lock();
    killed_after([&] {
      auto box = open();
      EXPECT_EQ(box->post(row("L2")).state, outbox::outcome::waiting);
      box.release();  // killed: L2 is in the log only
    });
    unlock();
    fs::remove(folder_ / "T1.db-shm");
    d.apply(folder_ / "T1.db");
    try {
      open();
      ADD_FAILURE() << "the damaged outbox started";
    } catch (const store_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find((folder_ / "T1.db").string() + " has lost rows"), std::string::npos) << what;
      EXPECT_NE(what.find(d.words), std::string::npos) << what;
    }
  }
  // A file that is no database is refused with its name too.
  fs::remove(folder_ / "T3.db-outbox.lock");
  { std::ofstream(folder_ / "T3.db") << std::string(8192, 'x'); }
  try {
    open("T3");
    ADD_FAILURE() << "a file that is no database opened";
  } catch (const store_error& e) {
    EXPECT_NE(std::string(e.what()).find((folder_ / "T3.db").string()), std::string::npos) << e.what();
  }
}

// A file an earlier outbox wrote: the state checked as a list and written
// at each post (the post not acknowledged named there). Its rows are kept
// through the new check, its post is recovered, its refusal still to be
// told, and its numbering goes on.
TEST_F(OutboxTest, AnOutboxFileOfTheEarlierFormIsTakenOver) {
  {
    sqlite_store earlier(folder_ / "T1.db");
    earlier.exec(R"(
CREATE TABLE zor_outbox (seq INTEGER PRIMARY KEY, terminal TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('waiting', 'refused', 'stuck')), message TEXT,
  tries INTEGER NOT NULL DEFAULT 0, told INTEGER NOT NULL DEFAULT 0);
CREATE TABLE zor_outbox_value (seq INTEGER NOT NULL, n INTEGER NOT NULL, value,
  PRIMARY KEY (seq, n)) WITHOUT ROWID;
CREATE TABLE zor_outbox_state (next_seq INTEGER NOT NULL, unacknowledged INTEGER);
INSERT INTO zor_outbox_state VALUES (1003, 1002);
INSERT INTO zor_outbox VALUES (1001, 'T1', 'refused', 'booked on T2', 0, 0);
INSERT INTO zor_outbox_value VALUES (1001, 0, 'L1'), (1001, 1, 1.5);
INSERT INTO zor_outbox VALUES (1002, 'T1', 'waiting', NULL, 0, 0);
INSERT INTO zor_outbox_value VALUES (1002, 0, 'L2'), (1002, 1, 1.5);)",
                 {});
  }
  {
    auto box = open();
    auto recovered = box->recovered();
    ASSERT_TRUE(recovered.has_value());
    EXPECT_EQ(recovered->sequence, 1002);
    EXPECT_EQ(recovered->state, outbox::outcome::sent);
    auto refused = box->refused();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].sequence, 1001);
    EXPECT_EQ(refused[0].message, "booked on T2");
    EXPECT_EQ(refused[0].values, row("L1"));
    EXPECT_EQ(box->post(row("L3")).state, outbox::outcome::sent);
  }
  EXPECT_EQ(lots("T1"), (std::vector<std::string>{"L2", "L3"}));
  EXPECT_EQ(std::get<int64_t>(
                ledger_->query("SELECT seq FROM receipts WHERE lot = 'L3'", {}).at(0).at(0).second),
            1003);
  sqlite_store file(folder_ / "T1.db");
  const auto schema = file.query("SELECT sql FROM sqlite_schema WHERE name = 'zor_outbox'", {});
  EXPECT_EQ(std::get<std::string>(schema.at(0).at(0).second).find("IN ("), std::string::npos);
}

// Two outboxes on one local file would send, acknowledge and report each
// other's rows: the second is refused while the first is at work, in this
// process or another, and taken once the first is gone.
TEST_F(OutboxTest, ALocalFileServesOneOutboxAtATime) {
  auto first = open();
  EXPECT_THROW(open(), store_error);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool refused = false;
    try {
      open().release();
    } catch (const store_error&) {
      refused = true;
    }
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process took the file";
  first.reset();
  EXPECT_EQ(open()->post(row("L1")).state, outbox::outcome::sent);
}

TEST_F(OutboxTest, AStatementWithoutTheKeyOrOnConflictDoNothingIsRefused) {
  auto local = std::make_shared<sqlite_store>(folder_ / "T1.db");
  EXPECT_THROW(outbox(local, ledger_, "INSERT INTO receipts VALUES (?, ?, ?, ?)", "T1"),
               std::invalid_argument);
  EXPECT_THROW(outbox(local, ledger_, "INSERT INTO receipts (lot) VALUES (?) ON CONFLICT DO NOTHING",
                      "T1"),
               std::invalid_argument);
}

}  // namespace
}  // namespace zor::host
