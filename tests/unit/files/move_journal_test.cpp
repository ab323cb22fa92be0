/*
 * Rebuilds by hand what an interrupted move leaves behind and lets settle_move_journal sort it
 * out. Each case places the file, adds the song's row and one listen, records the move in
 * file_moves and then settles. The outcome is checked on three sides that must agree: the folder
 * listing with the file's bytes, the paths in songs and play_history, and an empty journal. Where
 * the file has arrived the rows follow it; where they cannot, the file goes back to them.
 */
#include "music/files/journaled_move.h"

#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "files_fixture.h"
#include "music/files/move_journal.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

using testing_support::FilesFixture;
using Strings = std::vector<std::string>;

class MoveJournal : public FilesFixture {
  protected:
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a literal list.
    Strings entries(const fs::path& dir) {
        Strings names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::int64_t journal_size() { return std::stoll(scalar("SELECT COUNT(*) FROM file_moves")); }
    void record(RecordedMove& m) {
        with([&](sql::Connection& c) { record_move(c, m); });
    }
};

// A move from src/ to dst/ cut short at each step, then settled as at start-up: the song is
// whole at one place, nothing else is left, and its row and history point at it.
TEST_F(MoveJournal, EachCutShortStateSettlesToOneWholeFileWithItsRows) {
    const std::string bytes(300000, 'b');
    struct Paths {
        std::string source, target, temp;
    };
    enum End { AtSource, AtTarget };
    struct Case {
        const char* what;
        std::function<void(const Paths&)> cut;
        End end;
        Strings src_after, dst_after;
    };
    // A temporary copy is thrown away whether it holds 4096 of the 300000 bytes or all of them,
    // since the source is still whole. Once the target has the song's full bytes the move counts
    // as done and a leftover source is removed. In the last case the target holds other bytes, so
    // both files stay and the rows keep pointing at the source.
    const Case cases[] = {
        {"before any disk step", [](const Paths&) {}, AtSource, {"a.mp3"}, {}},
        {"a copy cut short",
         [&](const Paths& p) { write(p.temp, bytes.substr(0, 4096)); },
         AtSource,
         {"a.mp3"},
         {}},
        {"a copy done, not renamed into place",
         [&](const Paths& p) { write(p.temp, bytes); },
         AtSource,
         {"a.mp3"},
         {}},
        {"a copy renamed into place, the source not removed",
         [&](const Paths& p) { write(p.target, bytes); },
         AtTarget,
         {},
         {"a.mp3"}},
        {"a link made, the source not unlinked",
         [](const Paths& p) { ASSERT_EQ(::link(p.source.c_str(), p.target.c_str()), 0); },
         AtTarget,
         {},
         {"a.mp3"}},
        {"all done on disk, the rows not",
         [](const Paths& p) { fs::rename(p.source, p.target); },
         AtTarget,
         {},
         {"a.mp3"}},
        {"another file took the target's name",
         [](const Paths& p) { write(p.target, "theirs"); },
         AtSource,
         {"a.mp3"},
         {"a.mp3"}},
    };
    // Folders and rows are rebuilt for every case. The journal is not cleared here, so a record
    // left by one case would also show in the next one's count.
    for (const auto& c : cases) {
        fs::remove_all(root / "src");
        fs::remove_all(root / "dst");
        exec("DELETE FROM songs; DELETE FROM play_history");
        const Paths p{write(root / "src" / "a.mp3", bytes), at("dst/a.mp3"), at("dst/a.mp3.1.tmp")};
        fs::create_directories(root / "dst");
        auto id = add_song(p.source);
        exec("INSERT INTO play_history (song_path, played_at, song_id) VALUES ('" + p.source +
             "', 1, " + std::to_string(id) + ")");
        // The values are given by position: after source, target and temporary name come whether
        // this is a respelling, the path the rows hold, and whether it is a move back. A wrong
        // order among the strings would still compile.
        RecordedMove m{0, p.source, p.target, p.temp, false, p.source, false};
        record(m);
        c.cut(p);

        settle_move_journal(*db);
        // The other place needs no check of its own, because the two folder listings below would
        // show a second copy.
        const std::string& home = c.end == AtSource ? p.source : p.target;
        EXPECT_EQ(read(home), bytes) << c.what;
        EXPECT_EQ(entries(root / "src"), c.src_after) << c.what;
        EXPECT_EQ(entries(root / "dst"), c.dst_after) << c.what;
        // Comparing the id along with the path proves that the old row was updated and not
        // replaced by a new one, which would cut its history loose.
        EXPECT_EQ(column("SELECT id || ' ' || path FROM songs"),
                  Strings{std::to_string(id) + " " + home})
            << c.what;
        EXPECT_EQ(column("SELECT song_path FROM play_history"), Strings{home}) << c.what;
        EXPECT_EQ(journal_size(), 0) << c.what;
    }
    // Reads what the last case left on disk, so the case with the other file must stay last in the
    // table.
    EXPECT_EQ(read(root / "dst" / "a.mp3"), "theirs");
}

// The same with the song's rows at src.mp3 and the recorded move between src.mp3 and
// dst.mp3 in one folder.
TEST_F(MoveJournal, RowsFollowTheFileOrTheFileGoesBackToTheRows) {
    enum Kind { Forward, Back, Respell };
    struct Case {
        const char* what;
        Kind kind;
        const char* file_before;  // where the kill left the file: src, dst, tmp or gone
        bool stale_row_at_dst;    // a row whose file has gone holds dst.mp3
        const char* file_after;   // src, dst or gone
        const char* rows_after;
    };
    // A stale row at dst.mp3 blocks the song's row, as paths in songs are unique, so the file
    // returns to src.mp3. Without that row even a recorded move back is settled forward: the file
    // stays at dst.mp3 and the rows go there. A respelling caught at its temporary name is
    // finished. With the file gone nothing can be chosen, so the rows stay at src.mp3 and the
    // record is dropped.
    const Case cases[] = {
        {"done on disk, but the rows cannot follow", Forward, "dst", true, "src", "src"},
        {"a move back not yet on disk", Back, "dst", true, "src", "src"},
        {"a move back not yet on disk, whose rows can follow now", Back, "dst", false, "dst",
         "dst"},
        {"a respelling between its two renames", Respell, "tmp", false, "dst", "dst"},
        {"the file gone", Forward, "gone", false, "gone", "src"},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "m");
        fs::create_directories(root / "m");
        exec("DELETE FROM songs; DELETE FROM play_history");
        const std::string src = at("m/src.mp3"), dst = at("m/dst.mp3");
        auto place = [&](const std::string& end) { return at("m/" + end + ".mp3"); };
        const std::string file_before = c.file_before;
        if (file_before != "gone") write(place(file_before), "song");
        auto id = add_song(src);
        exec("INSERT INTO play_history (song_path, played_at, song_id) VALUES ('" + src + "', 1, " +
             std::to_string(id) + ")");
        if (c.stale_row_at_dst) add_song(dst);
        // A move back runs from dst to src with the rows still at src; a respelling passes
        // through its temporary name.
        RecordedMove m =
            c.kind == Back ? RecordedMove{0, dst, src, place("src.1"), false, src, true}
                           : RecordedMove{0, src, dst, place("tmp"), c.kind == Respell, src, false};
        record(m);

        settle_move_journal(*db);
        const std::string file_after = c.file_after;
        EXPECT_EQ(entries(root / "m"),
                  file_after == "gone" ? Strings{} : Strings{file_after + ".mp3"})
            << c.what;
        if (file_after != "gone") {
            EXPECT_EQ(read(place(file_after)), "song") << c.what;
        }
        // Looked up by id because the stale row may hold dst.mp3 as well, and a search by path
        // could find that one.
        EXPECT_EQ(scalar("SELECT path FROM songs WHERE id = " + std::to_string(id)),
                  place(c.rows_after))
            << c.what;
        EXPECT_EQ(column("SELECT song_path FROM play_history"), Strings{place(c.rows_after)})
            << c.what;
        // The stale row must survive: settling may not delete it to make room for the song's own
        // path.
        if (c.stale_row_at_dst) {
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM songs WHERE path = '" + dst + "'"), "1")
                << c.what;
        }
        EXPECT_EQ(journal_size(), 0) << c.what;
    }
}

}  // namespace
}  // namespace tavro
