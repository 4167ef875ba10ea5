// What an outbox and a counted store tell a session's tally, with SQLite on
// both sides (a "remote" ledger another connection can lock): every row's
// fate once, the rows waiting up and down (also across the outbox's close
// and a new one on its file), and each failed statement by its kind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "counted_store.h"
#include "outbox.h"
#include "session_tally.h"

namespace zor::host {
namespace {

namespace fs = std::filesystem;

// The counts as zorhost serve's metrics keep them, in this process.
struct counts final : session_tally {
  std::array<int, RECEIPT_KINDS> receipts{};
  int64_t waiting = 0;
  std::array<std::array<int, 3>, STORE_KINDS> errors{};
  void receipt_done(receipt what) override { ++receipts[static_cast<std::size_t>(what)]; }
  void waiting_changed(int64_t change) override { waiting += change; }
  void store_failed(store_kind store, store_error::kind what) override {
    ++errors[static_cast<std::size_t>(store)][static_cast<std::size_t>(what)];
  }
  void verified(Host::verify_source, uint16_t, std::chrono::nanoseconds) override {}
  int of(receipt what) const { return receipts[static_cast<std::size_t>(what)]; }
  int failed(store_error::kind what) const {
    return errors[static_cast<std::size_t>(store_kind::sqlite)][static_cast<std::size_t>(what)];
  }
};

TEST(SessionTallyTest, AnOutboxTellsEveryRowsFateAndTheRowsWaiting) {
  const fs::path folder = fs::temp_directory_path() / ("zor-tally-test-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  auto ledger = std::make_shared<sqlite_store>(folder / "LEDGER.db");
  ledger->exec("CREATE TABLE receipts (terminal TEXT, seq INTEGER, lot TEXT UNIQUE, "
               "PRIMARY KEY (terminal, seq))", {});
  ledger->set_timeout(std::chrono::milliseconds(50));
  counts tally;
  const auto remote = std::make_shared<counted_store>(ledger, store_kind::sqlite, tally);
  const char* booking = "INSERT INTO receipts VALUES (?, ?, ?) ON CONFLICT (terminal, seq) DO NOTHING";
  const auto open = [&] {
    auto box = std::make_unique<outbox>(std::make_shared<sqlite_store>(folder / "T1.db"), remote,
                                        booking, "T1");
    box->count_in(&tally);
    return box;
  };
  using receipt = session_tally::receipt;
  auto box = open();
  EXPECT_EQ(box->post({std::string("L1")}).state, outbox::outcome::sent);
  EXPECT_EQ(box->post({std::string("L1")}).state, outbox::outcome::refused);
  EXPECT_EQ(tally.of(receipt::posted), 2);
  EXPECT_EQ(tally.of(receipt::sent), 1);
  EXPECT_EQ(tally.of(receipt::refused), 1);
  EXPECT_EQ(tally.failed(store_error::kind::failed), 1);  // the lot's constraint
  EXPECT_EQ(tally.waiting, 0);

  // The ledger locked: the rows wait, each try a failed statement.
  auto locker = std::make_unique<sqlite_store>(folder / "LEDGER.db");
  locker->begin();
  locker->exec("INSERT INTO receipts VALUES ('LOCK', 0, 'LOCK')", {});
  EXPECT_EQ(box->post({std::string("L2")}).state, outbox::outcome::waiting);
  EXPECT_EQ(box->post({std::string("L3")}).state, outbox::outcome::waiting);
  EXPECT_EQ(tally.waiting, 2);
  EXPECT_EQ(tally.of(receipt::sent), 1);
  EXPECT_GE(tally.failed(store_error::kind::timed_out), 2);  // SQLite's busy ledger
  EXPECT_EQ(tally.failed(store_error::kind::unavailable), 0);

  // Closed, its rows no longer wait in this session; a new outbox on the
  // file has them waiting again, and sends them once the ledger is free.
  box.reset();
  EXPECT_EQ(tally.waiting, 0);
  box = open();
  EXPECT_EQ(tally.waiting, 2);
  locker->rollback();
  EXPECT_EQ(box->deliver(), 0);
  EXPECT_EQ(tally.waiting, 0);
  EXPECT_EQ(tally.of(receipt::sent), 3);
  EXPECT_EQ(tally.of(receipt::posted), 4);
  EXPECT_EQ(tally.of(receipt::stuck), 0);
  box.reset();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zor::host
