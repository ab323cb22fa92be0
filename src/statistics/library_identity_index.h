#pragma once
// The library's songs by the three identity keys, so that statistics rows can be matched back
// to songs. Built once per call and only looked up.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "statistics/song_identity.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

struct LibraryIdentityCandidate {
    SongIdentity identity;
    std::string path;
};

// One map of the index. A key stands for one song, or for several (then it matches none).
class IdentityKeyMap {
  public:
    void reserve(size_t n) { songs_.reserve(n); }
    void add(std::string key, std::int32_t candidate);
    // The song under the key when it is the only one.
    std::optional<std::int32_t> unique(const std::string& key) const;

  private:
    static constexpr std::int32_t kShared = -1;
    std::unordered_map<std::string, std::int32_t> songs_;
};

struct LibraryIdentityIndex {
    std::vector<LibraryIdentityCandidate> candidates;  // in the order the rows were read
    IdentityKeyMap strict;
    IdentityKeyMap loose;
    IdentityKeyMap title;
};

// Reads every song; unreadable rows are skipped and a stepping error ends the load.
// Throws the database error when the statement cannot be prepared.
LibraryIdentityIndex load_library_identity_index(sql::Connection& conn);

std::optional<LibraryIdentityCandidate> lookup_unique_candidate(const LibraryIdentityIndex& index,
                                                                const IdentityKeyMap& map,
                                                                const std::string& key);

// The strict key, then the loose key, then the title-duration key; the first tier under which
// exactly one song stands wins.
std::optional<LibraryIdentityCandidate> match_library_song(const LibraryIdentityIndex& index,
                                                           const SongIdentity& identity);

}  // namespace tavro
