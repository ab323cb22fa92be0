#pragma once
// A thin RAII layer over SQLite's C interface. Errors throw SqliteError (a CommandError)
// whose text is SQLite's own message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/errors.h"

namespace tavro::sql {

class SqliteError : public CommandError {
  public:
    SqliteError(int code, std::string message) : CommandError(std::move(message)), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// A column value that the reading rules refuse: the wrong storage class, a NULL where a value
// is required, or text that is not valid UTF-8. The row is skipped, never the whole read.
class RowError : public CommandError {
  public:
    RowError() : CommandError("unreadable row") {}
};

class Statement;

class Connection {
  public:
    // Opens with the given flags; extended result codes on.
    Connection(const std::string& path, int flags);
    Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;
    ~Connection();

    sqlite3* get() const { return db_; }
    void busy_timeout(int ms);
    // Runs a text of one or more statements, rows ignored.
    void exec(const std::string& sql);
    Statement prepare(std::string_view sql);
    bool autocommit() const { return sqlite3_get_autocommit(db_) != 0; }
    std::int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }
    // Rows written through this connection since it was opened.
    std::int64_t total_changes() const { return sqlite3_total_changes64(db_); }
    [[noreturn]] void throw_last_error(int rc) const;

  private:
    sqlite3* db_ = nullptr;
};

// SQLite's storage class of a column value.
enum class ColumnType {
    Integer = SQLITE_INTEGER,
    Float = SQLITE_FLOAT,
    Text = SQLITE_TEXT,
    Blob = SQLITE_BLOB,
    Null = SQLITE_NULL
};

class Statement {
  public:
    Statement(const Connection& conn, std::string_view sql);
    Statement(Statement&& other) noexcept
        : conn_(other.conn_), stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement(const Statement&) = delete;
    ~Statement();

    // Positional parameters count from 1.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const std::string& text) {
        return bind(index, std::string_view(text));
    }
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, double value);
    Statement& bind_null(int index);
    Statement& bind(int index, const std::optional<std::string>& text) {
        return text ? bind(index, std::string_view(*text)) : bind_null(index);
    }
    Statement& bind(int index, const std::optional<std::int64_t>& v) {
        return v ? bind(index, *v) : bind_null(index);
    }

    // True while a row is available.
    bool step();
    // As step(), but a stepping error ends the rows quietly (the statement is reset).
    bool next_row();
    // Runs to completion (for statements without rows).
    void run();
    void reset();

    ColumnType type(int col) const;
    std::int64_t int64(int col) const;
    double real(int col) const;
    std::string text(int col) const;
    std::optional<std::string> text_or_null(int col) const;
    bool is_null(int col) const { return type(col) == ColumnType::Null; }

    // Strict reads (RowError on refusal): an integer column holds an integer or NULL; a
    // text column holds valid UTF-8 text or NULL.
    std::optional<std::int64_t> read_int(int col) const;
    std::optional<std::string> read_text(int col) const;
    std::string read_text_required(int col) const;
    int column_count() const;

    sqlite3_stmt* get() const { return stmt_; }

  private:
    const Connection& conn_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Every row that `read(statement)` can read, in order. Rows it refuses with RowError are left
// out; a stepping error ends the list with the rows read so far.
template <class F>
auto read_rows(Statement& st, F&& read) {
    std::vector<decltype(read(st))> out;
    while (st.next_row()) {
        try {
            out.push_back(read(st));
        } catch (const RowError&) {
        }
    }
    return out;
}

// Column 0 of every row, read as required text under the rules of read_rows.
std::vector<std::string> read_text_rows(Statement& st);
// As read_text_rows, but a stepping error throws: for reads that decide what gets deleted.
std::vector<std::string> read_text_rows_or_throw(Statement& st);

// BEGIN DEFERRED on construction; ROLLBACK on destruction unless committed (and unless the
// connection is already back in autocommit mode). A failed ROLLBACK is ignored.
class Transaction {
  public:
    explicit Transaction(Connection& conn);
    Transaction(const Transaction&) = delete;
    ~Transaction();
    void commit();

  private:
    Connection& conn_;
    bool done_ = false;
};

}  // namespace tavro::sql
