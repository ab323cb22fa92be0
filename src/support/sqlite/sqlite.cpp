/*
 * Opens SQLite databases, compiles and steps statements, and turns failing result codes into
 * SqliteError. A Statement keeps a reference to its Connection for error text, so the Connection
 * must stay in place and outlive it. Parameters are bound before the first step or after a reset,
 * and columns are read while a row is current. Strict reads throw RowError, which the row-list
 * helpers catch to skip that row.
 */
#include "support/sqlite/sqlite.h"

#include "support/sqlite/text_column.h"

namespace tavro::sql {

Connection::Connection(const std::string& path, int flags) {
    // c_str() would end at the NUL, so "a.db\0x" would open "a.db".
    if (path.find('\0') != std::string::npos) {
        throw SqliteError(SQLITE_CANTOPEN, "database path contains a NUL character");
    }
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still yield a handle; its message is copied before the close, and the
        // close is done here because no destructor runs after a throwing constructor.
        std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(rc, msg);
    }
    // Later errors carry the detailed code, such as 517 (SQLITE_BUSY_SNAPSHOT) rather than 5
    // (SQLITE_BUSY).
    sqlite3_extended_result_codes(db_, 1);
}

Connection::~Connection() {
    if (db_) sqlite3_close_v2(db_);
}

void Connection::throw_last_error(int rc) const {
    throw SqliteError(rc, sqlite3_errmsg(db_));
}

void Connection::busy_timeout(int ms) {
    int rc = sqlite3_busy_timeout(db_, ms);
    if (rc != SQLITE_OK) throw_last_error(rc);
}

// Statements that ran before the failing one keep their effect unless a transaction is rolled
// back.
void Connection::exec(const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw SqliteError(rc, msg);
    }
}

Statement Connection::prepare(std::string_view sql) {
    return Statement(*this, sql);
}

// Compiles the first statement in the text only, since no tail pointer is passed.
Statement::Statement(const Connection& conn, std::string_view sql) : conn_(conn) {
    int rc =
        sqlite3_prepare_v2(conn.get(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) conn.throw_last_error(rc);
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go at once.
    int rc =
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) conn_.throw_last_error(rc);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) conn_.throw_last_error(rc);
    return *this;
}

Statement& Statement::bind(int index, double value) {
    int rc = sqlite3_bind_double(stmt_, index, value);
    if (rc != SQLITE_OK) conn_.throw_last_error(rc);
    return *this;
}

Statement& Statement::bind_null(int index) {
    int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) conn_.throw_last_error(rc);
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    conn_.throw_last_error(rc);
}

bool Statement::next_row() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    // The caller sees the same false as at the end of the rows.
    if (rc != SQLITE_DONE) sqlite3_reset(stmt_);
    return false;
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    // The result is ignored because sqlite3_reset repeats the error of the last step.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

ColumnType Statement::type(int col) const {
    return static_cast<ColumnType>(sqlite3_column_type(stmt_, col));
}

std::int64_t Statement::int64(int col) const {
    return sqlite3_column_int64(stmt_, col);
}

double Statement::real(int col) const {
    return sqlite3_column_double(stmt_, col);
}

std::string Statement::text(int col) const {
    const unsigned char* p = sqlite3_column_text(stmt_, col);
    // Asked after the text call, which may convert the value: the integer 42 becomes "42", 2
    // bytes.
    int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n))
             : std::string();
}

std::optional<std::string> Statement::text_or_null(int col) const {
    if (is_null(col)) return std::nullopt;
    return text(col);
}

std::optional<std::int64_t> Statement::read_int(int col) const {
    switch (type(col)) {
        case ColumnType::Null:
            return std::nullopt;
        case ColumnType::Integer:
            return sqlite3_column_int64(stmt_, col);
        default:
            throw RowError();
    }
}

std::optional<std::string> Statement::read_text(int col) const {
    auto v = read_text_view(*this, col);
    if (!v) return std::nullopt;
    return std::string(*v);
}

std::string Statement::read_text_required(int col) const {
    auto v = read_text(col);
    if (!v) throw RowError();
    return std::move(*v);
}

std::vector<std::string> read_text_rows(Statement& st) {
    return read_rows(st, [](Statement& s) { return s.read_text_required(0); });
}

std::vector<std::string> read_text_rows_or_throw(Statement& st) {
    std::vector<std::string> out;
    while (st.step()) {
        // step() stays outside the try, so its SqliteError reaches the caller; of three rows with
        // a NULL in the second, two are returned.
        try {
            out.push_back(st.read_text_required(0));
        } catch (const RowError&) {
        }
    }
    return out;
}

int Statement::column_count() const {
    return sqlite3_column_count(stmt_);
}

Transaction::Transaction(Connection& conn) : conn_(conn) {
    conn_.exec("BEGIN DEFERRED");
}

Transaction::~Transaction() {
    // SQLite rolls back by itself on some errors, and autocommit is then on again. The raw call is
    // used because exec() throws, which a destructor must not.
    if (!done_ && !conn_.autocommit()) {
        sqlite3_exec(conn_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    conn_.exec("COMMIT");
    // Set only after COMMIT succeeds; if it throws, the destructor still rolls back.
    done_ = true;
}

}  // namespace tavro::sql
