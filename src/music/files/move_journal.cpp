/*
 * Keeps the move journal as rows of file_moves, one row for each move. Inserting a row yields the
 * id by which it is later rewritten or deleted. A row leaves either through a plain deletion or
 * inside the transaction that also rewrites the stored paths, so a finished move and its path
 * change become visible together.
 */
#include "music/files/move_journal.h"

namespace tavro {

namespace {

// Fills ?1 to ?6 in the column order that the INSERT and the UPDATE share, so a new column has to
// enter both texts and this list at the same place. The UPDATE's id follows as ?7.
void bind_move(sql::Statement& st, const RecordedMove& move) {
    st.bind(1, std::string_view(move.source))
        .bind(2, std::string_view(move.target))
        .bind(3, std::string_view(move.temp))
        .bind(4, std::int64_t{move.respell})
        .bind(5, std::string_view(move.rows_path))
        .bind(6, std::int64_t{move.rows_at_target});
}

void delete_row(sql::Connection& conn, std::int64_t id) {
    auto st = conn.prepare("DELETE FROM file_moves WHERE id = ?1");
    st.bind(1, id);
    st.run();
}

}  // namespace

void record_move(sql::Connection& conn, RecordedMove& move) {
    auto st = conn.prepare(
        "INSERT INTO file_moves (source, target, temp, respell, rows_path, rows_at_target) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    bind_move(st, move);
    st.run();
    // Valid only after the insert has run, and before another insert on this connection changes
    // it.
    move.id = conn.last_insert_rowid();
}

void rerecord_move(sql::Connection& conn, const RecordedMove& move) {
    auto st = conn.prepare(
        "UPDATE file_moves SET source = ?1, target = ?2, temp = ?3, respell = ?4, "
        "rows_path = ?5, rows_at_target = ?6 WHERE id = ?7");
    bind_move(st, move);
    st.bind(7, move.id);
    st.run();
}

void forget_move(sql::Connection& conn, std::int64_t id) {
    delete_row(conn, id);
}

void commit_moves(sql::Connection& conn, const std::vector<std::int64_t>& ids,
                  const std::vector<MovedPath>& rows) {
    // One transaction spans both steps, which is why the rewrite variant that opens none of its
    // own is called.
    sql::Transaction tx(conn);
    rewrite_song_paths(conn, rows);
    for (auto id : ids) delete_row(conn, id);
    tx.commit();
}

std::vector<RecordedMove> recorded_moves(sql::Connection& conn) {
    auto st = conn.prepare(
        "SELECT id, source, target, temp, respell, rows_path, rows_at_target FROM file_moves "
        "ORDER BY id");
    // Columns are read by position from 0 in the SELECT's order, while bindings count from 1.
    return sql::read_rows(st, [](sql::Statement& s) {
        RecordedMove m;
        m.id = s.int64(0);
        m.source = s.read_text_required(1);
        m.target = s.read_text_required(2);
        m.temp = s.read_text_required(3);
        m.respell = s.int64(4) != 0;
        m.rows_path = s.read_text_required(5);
        m.rows_at_target = s.int64(6) != 0;
        return m;
    });
}

}  // namespace tavro
