// The `?` parameters found outside quoted texts, quoted names and comments,
// and their numbering for PostgreSQL.
#include "placeholders.h"

#include <gtest/gtest.h>

namespace zor::host {
namespace {

// `numbered` is the whole statement as PostgreSQL should get it; a text without parameters must
// come back unchanged.
struct case_ {
  const char* sql;
  int count;
  const char* numbered;
};

TEST(Placeholders, AreCountedAndNumberedOutsideQuotesAndComments) {
  // A doubled quote stays inside its text, so 'it''s ?' hides its mark. A quote or comment never
  // closed runs to the end of the statement and hides every mark after it: both such cases count
  // 0.
  const case_ cases[] = {
      {"SELECT 1", 0, "SELECT 1"},
      {"SELECT ?, ?", 2, "SELECT $1, $2"},
      {"SELECT '?', ?", 1, "SELECT '?', $1"},
      {"SELECT 'it''s ?', ?", 1, "SELECT 'it''s ?', $1"},
      {"SELECT \"odd?name\" FROM t WHERE a = ?", 1, "SELECT \"odd?name\" FROM t WHERE a = $1"},
      {"SELECT ? -- and ?\n, ?", 2, "SELECT $1 -- and ?\n, $2"},
      {"SELECT /* ? */ ?", 1, "SELECT /* ? */ $1"},
      {"SELECT 'never closed ?", 0, "SELECT 'never closed ?"},
      {"SELECT /* never closed ?", 0, "SELECT /* never closed ?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parameter_count(c.sql), c.count) << c.sql;
    EXPECT_EQ(numbered_parameters(c.sql), c.numbered) << c.sql;
  }
}

TEST(Placeholders, SeveralStatementsAreTheOnesWithTextAfterASemicolon) {
  EXPECT_TRUE(several_statements("CREATE TABLE a (x); CREATE TABLE b (y)"));
  EXPECT_FALSE(several_statements("SELECT 1;"));
  // Blanks and further semicolons after the first one are no statement; neither is a semicolon
  // inside quotes or a comment, as the next two lines check.
  EXPECT_FALSE(several_statements("SELECT 1; ;\n"));
  EXPECT_FALSE(several_statements("SELECT ';x'"));
  EXPECT_FALSE(several_statements("SELECT 1 -- ; SELECT 2"));
}

}  // namespace
}  // namespace zor::host
