#include "music/files/journaled_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/file_descriptor.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "music/files/move_journal.h"
#include "music/files/no_replace_move.h"

namespace tavro {

namespace {

bool exists_itself(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool same_entry(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Two regular files with the same bytes; a read failure counts as a difference.
bool same_bytes(const std::string& a, const std::string& b) {
    FileDescriptor fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    FileDescriptor fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat sa {
    }, sb{};
    if (!fa || !fb || ::fstat(fa.get(), &sa) != 0 || ::fstat(fb.get(), &sb) != 0 ||
        !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) {
        return false;
    }
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        ssize_t na = ::read(fa.get(), ba.data(), ba.size());
        if (na < 0) return false;
        if (na == 0) return true;
        for (ssize_t got = 0; got < na;) {
            ssize_t nb = ::read(fb.get(), bb.data() + got, static_cast<size_t>(na - got));
            if (nb <= 0) return false;
            got += nb;
        }
        if (!std::equal(ba.begin(), ba.begin() + na, bb.begin())) return false;
    }
}

enum class Side { None, Source, Target };

// Brings the disk to one whole file at the source or at the target, removing what a step cut
// short left behind, and answers where that file is.
Side settle_disk(const RecordedMove& m) {
    bool at_source = exists_itself(m.source), at_target = exists_itself(m.target);
    const bool at_temp = exists_itself(m.temp);
    if (m.respell) {
        // One entry under two spellings; only between its two renames is it at the temporary
        // name alone.
        if (at_temp && !at_source && !at_target && !rename_no_replace(m.temp, m.target, m.temp)) {
            at_target = true;
        }
        return at_target ? Side::Target : Side::None;
    }
    if (at_temp && at_source) {
        // A copy cut short or not yet in place; the source is whole. Without the source the
        // temporary file might be the only copy left, so it is kept.
        ::unlink(m.temp.c_str());
        sync_parent_folder(m.temp);
    }
    if (at_source && at_target) {
        // The target is complete when it is the source itself (a link not yet unlinked) or a
        // copy of its bytes (a copy renamed into place); then only the source is left to go.
        // Otherwise another file took the target's name and the move never happened.
        if (!same_entry(m.source, m.target) && !same_bytes(m.source, m.target)) return Side::Source;
        if (::unlink(m.source.c_str()) == 0) {
            sync_parent_folder(m.source);
            return Side::Target;
        }
        ::unlink(m.target.c_str());
        sync_parent_folder(m.target);
        return Side::Source;
    }
    return at_source ? Side::Source : at_target ? Side::Target : Side::None;
}

template <class F>
void try_with(DbState& db, F&& f) {
    try {
        db.with(std::forward<F>(f));
    } catch (const CommandError&) {
        // The journal cannot be written now; the next start-up settles by the disk anyway.
    }
}

// The file is at `from` but its rows point at the other end of the move: it goes back to
// them, recorded as the move's next step, and the rows stay as they are.
std::error_code return_to_rows(DbState& db, RecordedMove& m, const std::string& from,
                               const std::string& to) {
    m.source = from;
    m.target = to;
    m.temp = temp_sibling_path(to).string();
    m.rows_at_target = true;
    try_with(db, [&](sql::Connection& c) { rerecord_move(c, m); });
    auto ec = move_no_replace(from, to, m.temp);
    try_with(db, [&](sql::Connection& c) { forget_move(c, m.id); });
    return ec;
}

bool is_poisoned_lock(const CommandError& e) {
    return dynamic_cast<const PoisonedLock*>(&e) != nullptr;
}

void settle_one(DbState& db, RecordedMove m) {
    const Side file = settle_disk(m);
    const Side rows = m.rows_at_target ? Side::Target : Side::Source;
    if (file == Side::None || file == rows) {
        try_with(db, [&](sql::Connection& c) { forget_move(c, m.id); });
        return;
    }
    const std::string at = file == Side::Target ? m.target : m.source;
    const std::string other = file == Side::Target ? m.source : m.target;
    try {
        db.with([&](sql::Connection& c) {
            commit_moves(c, {m.id}, {{m.rows_path, normalize_path(at)}});
        });
    } catch (const CommandError&) {
        return_to_rows(db, m, at, other);
    }
}

}  // namespace

MoveGroup::~MoveGroup() {
    if (!pending_.empty()) carry();
}

MoveOutcome MoveGroup::move(const std::string& from, const std::string& to) {
    MoveOutcome out;
    const bool source = exists_itself(from);
    const bool respell = exists_itself(to) && names_source_itself(from, to);
    if (!source || (exists_itself(to) && !respell)) {
        out.kind = MoveOutcome::Kind::DiskRefused;
        out.disk_error = std::error_code(source ? EEXIST : ENOENT, std::generic_category());
        return out;
    }
    RecordedMove m{0,    from, to, temp_sibling_path(to).string(), respell, normalize_path(from),
                   false};
    try {
        db_.with([&](sql::Connection& c) { record_move(c, m); });
    } catch (const CommandError& e) {
        out.kind = MoveOutcome::Kind::NotRecorded;
        out.text = e.what();
        out.lock_poisoned = is_poisoned_lock(e);
        return out;
    }
    if (auto ec = move_no_replace(from, to, m.temp)) {
        try_with(db_, [&](sql::Connection& c) { forget_move(c, m.id); });
        out.kind = MoveOutcome::Kind::DiskRefused;
        out.disk_error = ec;
        return out;
    }
    out.rows = {m.rows_path, normalize_path(to)};
    pending_.push_back({std::move(m), out.rows});
    return out;
}

std::vector<MoveOutcome> MoveGroup::carry() {
    std::vector<Pending> group = std::move(pending_);
    pending_.clear();
    std::vector<MoveOutcome> outcomes(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) outcomes[i].rows = group[i].rows;
    auto commit = [&](std::size_t from, std::size_t to) {
        std::vector<std::int64_t> ids;
        std::vector<MovedPath> rows;
        for (std::size_t i = from; i < to; ++i) {
            ids.push_back(group[i].record.id);
            rows.push_back(group[i].rows);
        }
        db_.with([&](sql::Connection& c) { commit_moves(c, ids, rows); });
    };
    try {
        commit(0, group.size());
        return outcomes;
    } catch (const CommandError&) {
        // Found out below, move by move.
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
        try {
            commit(i, i + 1);
            continue;
        } catch (const CommandError& e) {
            outcomes[i].kind = MoveOutcome::Kind::RowsRefused;
            outcomes[i].text = e.what();
            outcomes[i].lock_poisoned = is_poisoned_lock(e);
        }
        auto& m = group[i].record;
        const std::string moved = m.target, original = m.source;
        if (auto ec = return_to_rows(db_, m, moved, original)) {
            outcomes[i].stayed = fmt::format("'{}' ({})", moved, os_error_text(ec));
        }
    }
    return outcomes;
}

MoveOutcome move_with_journal(DbState& db, const std::string& from, const std::string& to) {
    MoveGroup group(db);
    auto out = group.move(from, to);
    if (out.kind != MoveOutcome::Kind::Moved) return out;
    return group.carry().front();
}

void settle_move_journal(DbState& db) {
    std::vector<RecordedMove> moves;
    try {
        moves = db.with([](sql::Connection& c) { return recorded_moves(c); });
    } catch (const CommandError&) {
        return;  // no journal to read: no move could have been started either
    }
    for (auto& m : moves) settle_one(db, std::move(m));
}

}  // namespace tavro
