// The outbox with SQLite on both sides: the local file and a "remote"
// ledger another connection can lock, which makes the ledger unreachable
// for as long as it holds the lock. A terminal killed in the middle of its
// work is a child process that ends without running any destructor.
#include "outbox.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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
      _exit(0);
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
  EXPECT_TRUE(box->take_refused().empty());  // the post said so already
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

TEST_F(OutboxTest, ARowRefusedAfterItWaitedIsHandedOutOnce) {
  auto first = open("T1");
  auto second = open("T2");
  lock();
  EXPECT_EQ(first->post(row("L1")).state, outbox::outcome::waiting);
  unlock();
  EXPECT_EQ(second->post(row("L1")).state, outbox::outcome::sent);
  EXPECT_EQ(first->flush(std::chrono::milliseconds(0)), 0);
  auto refused = first->take_refused();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(std::get<std::string>(refused[0].values.at(0)), "L1");
  EXPECT_TRUE(first->take_refused().empty());
  // Acknowledging the next post does not lose a refusal not yet handed out.
  lock();
  EXPECT_EQ(first->post(row("L2")).state, outbox::outcome::waiting);
  unlock();
  EXPECT_EQ(second->post(row("L2")).state, outbox::outcome::sent);
  first->deliver();
  EXPECT_EQ(first->post(row("L3")).state, outbox::outcome::sent);
  refused = first->take_refused();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(std::get<std::string>(refused[0].values.at(0)), "L2");
  EXPECT_EQ(lots("T1"), (std::vector<std::string>{"L3"}));
}

TEST_F(OutboxTest, APostWhoseOutcomeWasNeverTakenIsRecoveredOnceAtTheNextStart) {
  killed_after([&] { open().release(); });
  EXPECT_FALSE(open()->take_recovered().has_value());  // nothing was under way

  killed_after([&] {
    auto box = open();
    box->post(row("L1"));
    box.release();  // killed: its outcome never acknowledged
  });
  {
    auto box = open();
    auto recovered = box->take_recovered();
    ASSERT_TRUE(recovered.has_value());
    EXPECT_EQ(recovered->state, outbox::outcome::sent);
    EXPECT_EQ(std::get<std::string>(recovered->values.at(0)), "L1");
    EXPECT_FALSE(box->take_recovered().has_value());
  }
  // Closed normally: nothing to recover.
  EXPECT_FALSE(open()->take_recovered().has_value());

  lock();
  killed_after([&] {
    auto box = open();
    box->post(row("L2"));
    box.release();
  });
  unlock();
  auto box = open();
  auto recovered = box->take_recovered();
  ASSERT_TRUE(recovered.has_value());
  EXPECT_EQ(recovered->state, outbox::outcome::waiting);
  EXPECT_EQ(box->pending(), 1);
  EXPECT_EQ(box->flush(std::chrono::milliseconds(0)), 0);
  EXPECT_EQ(lots("T1"), (std::vector<std::string>{"L1", "L2"}));
}

TEST_F(OutboxTest, ANewOutboxFileNeverReusesTheKeysOfALostOne) {
  open()->post(row("L1"));
  fs::remove(folder_ / "T1.db");
  fs::remove(folder_ / "T1.db-wal");
  fs::remove(folder_ / "T1.db-shm");
  EXPECT_EQ(open()->post(row("L2")).state, outbox::outcome::sent);
  EXPECT_EQ(lots("T1"), (std::vector<std::string>{"L1", "L2"}));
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
