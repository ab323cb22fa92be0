#pragma once
// What the front end reports about listening: a finished listen, and a song entering the
// recent-history list. Both take the connection under the caller's lock.
#include <cstdint>
#include <optional>
#include <string>

#include "host/command_records.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

// The id of the song stored under exactly this path; throws the database error, the
// no-rows error included.
std::int64_t read_song_id_by_path(sql::Connection& conn, const std::string& normalized_path);

// One 'play' row and every aggregate, in one transaction: the listen counts whole or not at
// all. A path that names no library song (or whose lookup fails) records nothing.
void record_play(sql::Connection& conn, const RecordPlayPayload& payload, std::int64_t now);

// One 'recent' row for a library song; nothing for any other path (a failed lookup included).
void insert_history_event(sql::Connection& conn, const std::string& normalized_path,
                          std::int64_t played_at);

void add_to_history(sql::Connection& conn, const std::string& song_path, std::int64_t now);

}  // namespace tavro
