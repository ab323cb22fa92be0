/*
 * Checks the SQLite wrapper's typed reads, row collection and transactions, and the UTF-8
 * validator. Reads refuse a value of another storage class where SQLite itself would convert it,
 * and the row helpers either skip what they cannot read or throw. A transaction that is not
 * committed, or whose commit fails, has to leave the connection in autocommit mode with none of
 * its rows kept.
 */
#include "support/sqlite/sqlite.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace tavro {
namespace {

// Every ":memory:" connection opens a separate empty database, so the tests share no data.
sql::Connection memory() {
    return sql::Connection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

TEST(SqliteLayer, StrictReadsRefuseOtherStorageClasses) {
    auto c = memory();
    // Columns 0 to 6 hold an integer, NULL, text, a real, a blob, text with an invalid byte, and
    // empty text.
    auto st = c.prepare("SELECT 1, NULL, 't', 1.5, X'41', CAST(X'FF' AS TEXT), ''");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.read_int(0), 1);
    EXPECT_EQ(st.read_int(1), std::nullopt);
    EXPECT_THROW(st.read_int(2), sql::RowError);
    EXPECT_THROW(st.read_int(3), sql::RowError);
    EXPECT_THROW(st.read_int(4), sql::RowError);
    EXPECT_EQ(st.read_text(2), std::optional<std::string>("t"));
    EXPECT_EQ(st.read_text(1), std::nullopt);
    EXPECT_THROW(st.read_text(0), sql::RowError);
    EXPECT_THROW(st.read_text(3), sql::RowError);
    EXPECT_THROW(st.read_text(4), sql::RowError);
    // This column has the text class, but the byte FF never occurs in UTF-8, so the class alone is
    // not enough.
    EXPECT_THROW(st.read_text(5), sql::RowError);
    // NULL is an absent value for the optional read and an error for the required one; an empty
    // string is a value for both.
    EXPECT_THROW(st.read_text_required(1), sql::RowError);
    EXPECT_EQ(st.read_text_required(6), "");
}

TEST(SqliteLayer, ReadRowsSkipsUnreadableRowsAndStopsAtAStepError) {
    auto c = memory();
    // The column has no declared type, so 1 stays an integer and is skipped like the NULL, without
    // ending the read.
    c.exec("CREATE TABLE t (v); INSERT INTO t VALUES ('a'), (1), ('b'), (NULL), ('c');");
    auto st = c.prepare("SELECT v FROM t ORDER BY rowid");
    EXPECT_EQ(sql::read_text_rows(st), (std::vector<std::string>{"a", "b", "c"}));
    // abs() of the smallest integer overflows while stepping, after one good row.
    c.exec("CREATE TABLE n (v); INSERT INTO n VALUES ('x'), (-9223372036854775807 - 1);");
    auto bad = c.prepare(
        "SELECT CASE WHEN typeof(v) = 'text' THEN v ELSE abs(v) END FROM n ORDER BY rowid");
    EXPECT_EQ(sql::read_text_rows(bad), std::vector<std::string>{"x"});
    auto bad2 = c.prepare(
        "SELECT CASE WHEN typeof(v) = 'text' THEN v ELSE abs(v) END FROM n ORDER BY rowid");
    // The same failing step keeps the rows read so far in the lenient helper but throws here.
    EXPECT_THROW(sql::read_text_rows_or_throw(bad2), sql::SqliteError);
}

TEST(SqliteLayer, TransactionRollsBackOnEveryErrorPath) {
    auto c = memory();
    c.exec("CREATE TABLE t (v UNIQUE)");
    try {
        sql::Transaction tx(c);
        c.exec("INSERT INTO t VALUES (1)");
        throw std::runtime_error("abandoned");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(c.autocommit());
    {
        sql::Transaction tx(c);
        c.exec("INSERT INTO t VALUES (2)");
        // The failed insert undoes only itself and leaves the transaction open; the end of the
        // block rolls back the first 2 as well.
        EXPECT_THROW(c.exec("INSERT INTO t VALUES (2)"), sql::SqliteError);
    }
    EXPECT_TRUE(c.autocommit());
    auto st = c.prepare("SELECT COUNT(*) FROM t");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.int64(0), 0);
    {
        sql::Transaction tx(c);
        c.exec("INSERT INTO t VALUES (3)");
        tx.commit();
    }
    // The statement still stands on its earlier row; it must be reset to run again and count the
    // committed row.
    st.reset();
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.int64(0), 1);
}

TEST(SqliteLayer, FailedCommitIsRolledBack) {
    auto c = memory();
    c.exec(
        "CREATE TABLE p (id INTEGER PRIMARY KEY);"
        "CREATE TABLE ch (p INTEGER REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED);"
        "PRAGMA foreign_keys = ON;");
    {
        sql::Transaction tx(c);
        c.exec("INSERT INTO ch VALUES (42)");
        EXPECT_THROW(tx.commit(), sql::SqliteError);
    }
    EXPECT_TRUE(c.autocommit());
    auto st = c.prepare("SELECT COUNT(*) FROM ch");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.int64(0), 0);
}

TEST(Utf8, Validation) {
    // The unlabelled failures are a sequence cut short (C3), two more overlong forms (E0 80 AF and
    // F0 80 80 AF) and a lone continuation byte; the last entry is U+10FFFF, the highest valid
    // code point.
    struct {
        std::string s;
        bool ok;
    } cases[] = {
        {"", true},
        {"abc", true},
        {"é中😀", true},
        {"\xff", false},
        {"\xc3", false},
        {"\xc0\xaf", false},          // overlong
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xe0\x80\xaf", false},
        {"\xf0\x80\x80\xaf", false},
        {"a\x80", false},
        {"\xf4\x8f\xbf\xbf", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.s), c.ok) << c.s;
}

}  // namespace
}  // namespace tavro
