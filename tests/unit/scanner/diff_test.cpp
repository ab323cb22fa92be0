/*
 * Runs folder scans over real files in temporary folders and checks both what a scan answers and
 * what the database then holds. diff_folder compares the walk of a folder with an index of stored
 * songs and sorts the files into new, updated, deleted and reused; sync_folder_songs_with also
 * stores the outcome. Most tests pass in a parser that counts its calls, which is how they prove
 * that unchanged files stay unopened. Rescan tests depend on order: scan, store, change the disk
 * or the rows, load the index again, then scan.
 */
#include "music/scanner/diff.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../mpeg_fixture.h"
#include "database/database.h"
#include "music/album_grouping.h"
#include "music/scanner/progress.h"
#include "music/scanner/repository.h"
#include "music/scanner/scan_core.h"
#include "scan_fixtures.h"

namespace tavro {
namespace {

using scan_test::complete_song;
using scan_test::TempFolder;

// Parses by stat alone and counts the files it opened.
struct FakeParser {
    // Atomic, because parse workers call the parser from several threads at once.
    std::atomic<int> calls{0};
    // The returned function keeps a pointer to this object, so the parser must outlive each scan
    // that uses it. The second member, where a grouping function can go, is left empty.
    DiffServices services() {
        return {[this](const ParseJob& job) -> std::optional<SongRecord> {
                    ++calls;
                    struct stat st {};
                    // stat follows links and looks at the path of the job, while the song is
                    // recorded under the normalized path. A file that cannot be examined yields no
                    // song.
                    if (stat(job.path.c_str(), &st) != 0) return std::nullopt;
                    auto s = complete_song(job.normalized_path);
                    s.file_size = static_cast<std::uint64_t>(st.st_size);
                    // Only whole seconds are kept, so two writes within one second leave the same
                    // time here and differ by size at most.
                    s.file_modified_at = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
                    return s;
                },
                nullptr};
    }
};

// Loads from the database on each call, so an index taken after a save contains the new rows and
// their ids.
FolderSongIndex index_of(DbState& db, const std::string& folder) {
    return db.with([&](sql::Connection& c) { return load_folder_song_index(c, folder); });
}

// Sorting makes the comparison independent of the order in which the system lists a folder.
// Duplicates are kept, so a song reported twice fails the test.
std::vector<std::string> paths(const std::vector<SongRecord>& songs) {
    std::vector<std::string> out;
    for (auto& s : songs) out.push_back(s.path);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ParseWorkerCount, LeavesProcessorsFreeAndCapsAtTheJobCount) {
    struct Case {
        std::size_t jobs, processors, expected;
    };
    // Up to 8 processors one is left free (8 gives 7), and from 9 on two are (9 gives 7, 64 gives
    // 62). The result is never below one, even for no jobs, and never above the job count
    // otherwise. A processor count of 0 is treated like 4 and gives 3.
    const Case cases[] = {{0, 8, 1},     {1, 64, 1},  {100, 4, 3}, {100, 8, 7}, {100, 12, 10},
                          {100, 64, 62}, {100, 0, 3}, {100, 1, 1}, {2, 8, 2},   {100, 9, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(parse_worker_count(c.jobs, c.processors), c.expected)
            << c.jobs << " jobs on " << c.processors;
    }
}

TEST(NeedsMetadataRefresh, AnyMissingFieldAsksForAParse) {
    // The untouched song must pass first, so that in the loop below the single edit is the cause
    // of the refresh.
    EXPECT_FALSE(needs_metadata_refresh(complete_song("/m/a.mp3")));
    using Edit = void (*)(SongRecord&);
    // Blank text counts as missing, and so do the Chinese placeholders for an unknown artist and
    // an unknown album, even with spaces around them.
    const Edit edits[] = {
        [](SongRecord& s) { s.artist = " 未知歌手 "; }, [](SongRecord& s) { s.artist = "  "; },
        [](SongRecord& s) { s.album = "未知专辑"; },    [](SongRecord& s) { s.album = ""; },
        [](SongRecord& s) { s.artist_names.clear(); },  [](SongRecord& s) { s.album_artist = " "; },
        [](SongRecord& s) { s.album_key = ""; },        [](SongRecord& s) { s.title = "\t"; },
        [](SongRecord& s) { s.duration = 0; },
    };
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        auto s = complete_song("/m/a.mp3");
        edits[i](s);
        EXPECT_TRUE(needs_metadata_refresh(s)) << "edit " << i;
    }
}

// The extension matches in either case, and it needs a name in front of it: neither "mp3" nor
// ".mp3" counts.
TEST(FolderDiff, AcceptsSupportedFilesOnlyInWalkOrder) {
    TempFolder dir;
    const std::string root = dir.path() + "/lib";
    dir.file("lib/a.MP3");
    dir.file("lib/sub/deeper/b.flac");
    dir.file("lib/mp3");
    dir.file("lib/c.wma");
    dir.file("lib/.mp3");
    // The byte 0xff never occurs in valid UTF-8, so this name cannot be taken as text.
    dir.file("lib/bad\xff.mp3");
    // A folder is not a song even if its name ends like one.
    std::filesystem::create_directories(root + "/dir.mp3");
    FakeParser parser;
    auto diff = diff_folder(root, {}, nullptr, parser.services());
    EXPECT_EQ(paths(diff.all),
              (std::vector<std::string>{root + "/a.MP3", root + "/sub/deeper/b.flac"}));
    EXPECT_EQ(diff.new_songs.size(), 2u);
    EXPECT_TRUE(diff.found_candidates);

    // The root may also be a single file, which then is the whole result.
    auto single = diff_folder(root + "/a.MP3", {}, nullptr, parser.services());
    EXPECT_EQ(paths(single.all), (std::vector<std::string>{root + "/a.MP3"}));
}

// Each file is one song, however many links in the folder name it.
TEST(FolderDiff, LinksUseTheirTargetOnceAndStayInsideTheFolder) {
    struct Link {
        const char* at;      // below lib/
        const char* target;  // below the temporary folder
    };
    struct Case {
        const char* what;
        std::vector<Link> links;
        // To be listed in sorted order, because the result is compared after sorting.
        std::vector<std::string> expected;  // below lib/
    };
    const Case cases[] = {
        {"a link to a sibling", {{"link.mp3", "lib/a.mp3"}}, {"a.mp3"}},
        {"a link to a file in a subfolder",
         {{"link.mp3", "lib/real/b.mp3"}},
         {"a.mp3", "real/b.mp3"}},
        {"two links to one sibling", {{"x.mp3", "lib/a.mp3"}, {"y.flac", "lib/a.mp3"}}, {"a.mp3"}},
        {"two links to a file the walk does not take",
         {{"x.mp3", "lib/data.bin"}, {"y.mp3", "lib/data.bin"}},
         {"a.mp3", "data.bin"}},
        {"a link to a file outside", {{"out.mp3", "outside/c.mp3"}}, {"a.mp3"}},
        {"a link to a folder outside", {{"outdir", "outside"}}, {"a.mp3"}},
    };
    for (const auto& k : cases) {
        TempFolder dir;
        const std::string root = dir.path() + "/lib";
        dir.file("lib/a.mp3", "12345");
        // The walk passes over this file by its extension. Links named .mp3 bring it in, and the
        // song then carries the path of the target.
        dir.file("lib/data.bin");
        dir.file("outside/c.mp3");
        // The text of the case decides this: only the one with "subfolder" in it gets the extra
        // file, which would be an unexpected song in the others. Rewording that text changes the
        // set-up.
        if (std::string(k.what).find("subfolder") != std::string::npos) dir.file("lib/real/b.mp3");
        for (const auto& l : k.links) {
            // The target is an absolute path, so it does not depend on the folder the link stands
            // in.
            ASSERT_EQ(symlink((dir.path() + "/" + l.target).c_str(), (root + "/" + l.at).c_str()),
                      0);
        }
        std::vector<std::string> expected;
        for (const auto& e : k.expected) expected.push_back(root + "/" + e);
        FakeParser parser;
        auto diff = diff_folder(root, {}, nullptr, parser.services());
        EXPECT_EQ(paths(diff.all), expected) << k.what;
        // One parse for each expected song: a file reached by two names must be recognised before
        // it is parsed, not dropped afterwards.
        EXPECT_EQ(parser.calls, static_cast<int>(expected.size())) << k.what;
        auto walk = collect_candidates(root, nullptr);
        // The indexes must run from 0 without gaps even where links were dropped, as each is the
        // song's place in the walk.
        for (std::size_t i = 0; i < walk.size(); ++i) EXPECT_EQ(walk[i].index, i) << k.what;
    }
}

// A rescan after a link to a sibling finds the one stored song unchanged.
TEST(FolderSync, ALinkToASiblingIsNoSecondSongOnRescan) {
    TempFolder dir;
    auto db = scan_test::open_db(dir);
    const std::string root = dir.path() + "/lib";
    dir.file("lib/a.mp3");
    ASSERT_EQ(symlink((root + "/a.mp3").c_str(), (root + "/link.mp3").c_str()), 0);
    FakeParser parser;
    EXPECT_EQ(paths(sync_folder_songs_with(nullptr, root, *db, parser.services())),
              (std::vector<std::string>{root + "/a.mp3"}));
    // The parser does not supply this cover path, so finding it after the rescan proves that the
    // stored song was carried over.
    db->with([](sql::Connection& c) { c.exec("UPDATE songs SET cover_thumb_path = '/t/a.jpg'"); });
    parser.calls = 0;
    auto again = sync_folder_songs_with(nullptr, root, *db, parser.services());
    EXPECT_EQ(parser.calls, 0);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].cover_thumb_path, "/t/a.jpg");
    auto stored = index_of(*db, root);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.songs[0].cover_thumb_path, "/t/a.jpg");
}

// A song with a tag item too large to decode, and a hard link to it, parse whole once; an
// unchanged rescan opens neither and updates nothing.
TEST(FolderSync, SongsWithAHugeTagItemAreLeftAloneByAnUnchangedRescan) {
    TempFolder dir;
    auto db = scan_test::open_db(dir);
    const std::string root = dir.path() + "/lib";
    using namespace mpeg_fixture;
    // The lyrics are 17 MiB, 17825792 bytes. The title stands before them and the artist and album
    // after, so the parser has to step over the large frame to find all three.
    const std::string song = dir.file(
        "lib/a.mp3", mp3(text_frame("TIT2", "Huge") + lyrics_frame(std::string(17u << 20, 'l')) +
                         text_frame("TPE1", "Singer") + text_frame("TALB", "Record")));
    // Unlike a symbolic link, a hard link is a full name of the file, so the scan gives two songs.
    ASSERT_EQ(link(song.c_str(), (root + "/b.mp3").c_str()), 0);
    std::atomic<int> calls{0};
    DiffServices services = default_diff_services();
    // The capture copies the real parser before the assignment replaces it; otherwise the wrapper
    // would call itself without end.
    services.parse = [&, parse = services.parse](const ParseJob& job) {
        ++calls;
        return parse(job);
    };
    auto first = sync_folder_songs_with(nullptr, root, *db, services);
    ASSERT_EQ(first.size(), 2u);
    for (const auto& s : first) {
        EXPECT_EQ(s.title, "Huge") << s.path;
        EXPECT_EQ(s.artist, "Singer") << s.path;
        EXPECT_EQ(s.album, "Record") << s.path;
        // An incomplete song would be parsed again on each scan, so the check for zero calls below
        // depends on this.
        EXPECT_FALSE(needs_metadata_refresh(s)) << s.path;
    }
    calls = 0;
    auto diff = diff_folder(root, index_of(*db, root), nullptr, services);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(diff.new_songs.empty());
    EXPECT_TRUE(diff.updated_songs.empty());
    EXPECT_EQ(diff.all.size(), 2u);
}

TEST(FolderDiff, RescanReusesUnchangedAndReparsesChangedOrIncomplete) {
    TempFolder dir;
    auto db = scan_test::open_db(dir);
    const std::string root = dir.path() + "/lib";
    for (const char* n : {"a", "b", "c", "d", "e"}) dir.file(std::string("lib/") + n + ".mp3");
    FakeParser parser;
    auto first = diff_folder(root, index_of(*db, root), nullptr, parser.services());
    ASSERT_EQ(first.new_songs.size(), 5u);
    // diff_folder only reports, so its result has to be saved before the next index can contain
    // it.
    db->with([&](sql::Connection& c) { save_scan_results(c, first.new_songs, {}, {}, nullptr); });

    parser.calls = 0;
    auto same = diff_folder(root, index_of(*db, root), nullptr, parser.services());
    EXPECT_EQ(parser.calls, 0) << "an unchanged file is never opened";
    EXPECT_EQ(same.all.size(), 5u);
    // Reused songs come from the index and bring their row ids with them.
    for (auto& s : same.all) EXPECT_TRUE(s.id.has_value());
    EXPECT_TRUE(same.new_songs.empty() && same.updated_songs.empty() && same.deleted_paths.empty());

    dir.file("lib/a.mp3", "longer");  // size changed
    std::filesystem::remove(root + "/b.mp3");
    // Three ways to touch a row without touching its file. A duration of 0 (c) and a missing
    // format and container together (e) call for a parse; a blank format with a known container
    // (d) does not.
    db->with([&](sql::Connection& c) {
        c.exec("UPDATE songs SET duration = 0 WHERE path LIKE '%/c.mp3'");
        c.exec("UPDATE songs SET format = ' ', container = 'MPEG' WHERE path LIKE '%/d.mp3'");
        c.exec("UPDATE songs SET format = '', container = NULL WHERE path LIKE '%/e.mp3'");
    });
    parser.calls = 0;
    auto changed = diff_folder(root, index_of(*db, root), nullptr, parser.services());
    // The three are a, c and e. The removed b has nothing to open, and d is reused.
    EXPECT_EQ(parser.calls, 3);
    EXPECT_EQ(paths(changed.updated_songs),
              (std::vector<std::string>{root + "/a.mp3", root + "/c.mp3", root + "/e.mp3"}));
    // A freshly parsed song has no row id, even if its path is already stored.
    for (auto& s : changed.updated_songs) EXPECT_FALSE(s.id.has_value());
    EXPECT_EQ(changed.deleted_paths, (std::vector<std::string>{root + "/b.mp3"}));
    EXPECT_EQ(changed.all.size(), 4u);
}

// The stored songs are moved into walk order where they stand; the walk order is the
// system's, unlike the stored one, so many files in a few folders show a wrong move.
TEST(FolderDiff, RescanPutsEachStoredSongInItsWalkPlace) {
    struct Case {
        const char* what;
        int removed, added, touched;
    };
    const Case cases[] = {{"unchanged", 0, 0, 0},
                          {"fewer files than stored", 7, 0, 0},
                          {"more files than stored", 0, 9, 0},
                          {"some changed, removed and added", 3, 4, 5}};
    for (const auto& k : cases) {
        TempFolder dir;
        auto db = scan_test::open_db(dir);
        const std::string root = dir.path() + "/lib";
        std::vector<std::string> files;
        // The files are dealt out over four folders by number: s0, s4 and s8 go to f0, s1 and s5
        // to f1.
        for (int i = 0; i < 60; ++i) {
            files.push_back("lib/f" + std::to_string(i % 4) + "/s" + std::to_string(i) + ".mp3");
            dir.file(files.back());
        }
        FakeParser parser;
        auto first = diff_folder(root, index_of(*db, root), nullptr, parser.services());
        db->with(
            [&](sql::Connection& c) { save_scan_results(c, first.new_songs, {}, {}, nullptr); });
        std::map<std::string, std::int64_t> ids;
        // Ids are remembered by path, so that a song moved to the wrong place, or given the row of
        // another, can be told apart.
        for (auto& s : index_of(*db, root).songs) ids[s.path] = *s.id;

        // Sets iterate in sorted order, which is what paths() returns, so they can be compared
        // directly.
        std::set<std::string> removed, added, touched;
        for (int i = 0; i < k.removed; ++i) {
            removed.insert(dir.path() + "/" + files[i * 5]);
            std::filesystem::remove(dir.path() + "/" + files[i * 5]);
        }
        for (int i = 0; i < k.touched; ++i) {
            // Removed files have numbers 0, 5, 10 and so on, touched ones 2, 7, 12, so no file is
            // both removed and rewritten.
            touched.insert(dir.path() + "/" + files[i * 5 + 2]);
            dir.file(files[i * 5 + 2], "changed");
        }
        for (int i = 0; i < k.added; ++i) {
            added.insert(root + "/f" + std::to_string(i % 4) + "/new" + std::to_string(i) + ".mp3");
            dir.file("lib/f" + std::to_string(i % 4) + "/new" + std::to_string(i) + ".mp3");
        }
        // Taken after the last change to the disk. The diff walks the same unchanged folder again,
        // so both walks should list it in the same order.
        auto walk = collect_candidates(root, nullptr);
        auto diff = diff_folder(root, index_of(*db, root), nullptr, parser.services());
        // A different size has to end the test here, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(diff.all.size(), walk.size()) << k.what;
        for (std::size_t i = 0; i < walk.size(); ++i) {
            const SongRecord& s = diff.all[i];
            ASSERT_EQ(s.path, walk[i].normalized_path) << k.what << " place " << i;
            if (added.count(s.path) || touched.count(s.path)) {
                EXPECT_FALSE(s.id.has_value()) << k.what << " " << s.path;
            } else {
                EXPECT_EQ(s.id, ids.at(s.path)) << k.what << " " << s.path;
            }
        }
        EXPECT_EQ(paths(diff.new_songs), std::vector<std::string>(added.begin(), added.end()));
        EXPECT_EQ(paths(diff.updated_songs),
                  std::vector<std::string>(touched.begin(), touched.end()));
        auto deleted = diff.deleted_paths;
        std::sort(deleted.begin(), deleted.end());
        EXPECT_EQ(deleted, std::vector<std::string>(removed.begin(), removed.end())) << k.what;
        // The parser is not reset between the two scans: 60 calls come from the first, then one
        // for each added or touched file. In the last case that is 60 + 4 + 5 = 69.
        EXPECT_EQ(parser.calls, 60 + k.added + k.touched) << k.what;
    }
}

TEST(FolderDiff, ReportsCollectingAndParsingCounts) {
    TempFolder dir;
    const std::string root = dir.path() + "/lib";
    for (int i = 0; i < 450; ++i) dir.file("lib/" + std::to_string(i) + ".ogg");
    std::vector<std::string> collecting;
    std::vector<std::string> parsing;
    std::mutex sink_mutex;
    // The sink receives each event as JSON text, which is reduced to "current/total" and filed by
    // phase.
    ScanReporter r(
        [&](std::string_view, std::string p) {
            std::lock_guard lock(sink_mutex);  // parse workers send concurrently
            auto j = nlohmann::json::parse(p);
            auto entry = std::to_string(j["current"].get<int>()) + "/" +
                         std::to_string(j["total"].get<int>());
            (j["phase"] == "collecting" ? collecting : parsing).push_back(entry);
        },
        root, 1, 1, [] { return std::uint64_t{1}; });
    FakeParser parser;
    auto diff = diff_folder(root, {}, &r, parser.services());
    EXPECT_EQ(diff.new_songs.size(), 450u);
    // While collecting, the total is unknown and sent as 0. Events come at the start, at the first
    // file and at every 200th, and a last one gives the final count as both numbers.
    EXPECT_EQ(collecting, (std::vector<std::string>{"0/0", "1/0", "200/0", "400/0", "450/450"}));
    // Workers send concurrently, so only the set of counts is fixed.
    std::vector<std::string> expected{"0/450", "1/450"};
    // Parsing reports 0, 1 and each multiple of 25, so 450 files make 20 events.
    for (int k = 25; k <= 450; k += 25) expected.push_back(std::to_string(k) + "/450");
    ASSERT_FALSE(parsing.empty());
    // Checked before sorting, because the event with 0 must go out before the workers send theirs.
    EXPECT_EQ(parsing.front(), "0/450");
    // As text, "100/450" sorts before "25/450". That does no harm, since both lists are sorted the
    // same way.
    std::sort(parsing.begin(), parsing.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(parsing, expected);
}

// The walk of one scan runs beside its load; a second scan at the same time walks by itself.
TEST(FolderSync, ScansAtTheSameTimeEachGetTheirOwnSongs) {
    TempFolder dir;
    auto db = scan_test::open_db(dir);
    // Different sizes, so a scan that received the songs of another folder would also return a
    // wrong count.
    const int counts[] = {40, 25, 10, 3};
    for (int f = 0; f < 4; ++f) {
        for (int i = 0; i < counts[f]; ++i) {
            dir.file("lib" + std::to_string(f) + "/" + std::to_string(i) + ".mp3");
        }
    }
    FakeParser parser;
    for (int round = 0; round < 2; ++round) {  // first scans, then rescans
        std::vector<std::future<std::size_t>> scans;
        for (int f = 0; f < 4; ++f) {
            // The async policy forces a thread of its own for each scan; a deferred one would run
            // only at get(), one after another. The folder number is captured by value because the
            // loop goes on changing it.
            scans.push_back(std::async(std::launch::async, [&, f] {
                const std::string root = dir.path() + "/lib" + std::to_string(f);
                auto songs = sync_folder_songs_with(nullptr, root, *db, parser.services());
                // The slash ends the folder name, so the prefix matches whole path components.
                for (auto& s : songs) EXPECT_EQ(s.path.rfind(root + "/", 0), 0u) << s.path;
                return songs.size();
            }));
        }
        // Waiting for all four scans here ensures that their songs are stored before the next
        // round begins.
        for (int f = 0; f < 4; ++f) EXPECT_EQ(scans[f].get(), std::size_t(counts[f])) << f;
    }
    // 40 + 25 + 10 + 3 = 78, which is the first round alone.
    EXPECT_EQ(parser.calls, 78) << "the rescans open nothing";
}

TEST(FolderSync, EmptiedOrMissingFolderKeepsItsStoredSongs) {
    TempFolder dir;
    auto db = scan_test::open_db(dir);
    const std::string root = dir.path() + "/lib";
    for (int i = 0; i < 3; ++i) dir.file("lib/" + std::to_string(i) + ".mp3");
    FakeParser parser;
    EXPECT_EQ(sync_folder_songs_with(nullptr, root, *db, parser.services()).size(), 3u);

    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);  // an unmounted mount point looks like this
    // The folder is empty but present in the first pass and gone in the second. The second pass
    // has something to protect only because the first left the rows in place.
    for (bool exists : {true, false}) {
        if (!exists) std::filesystem::remove_all(root);
        std::vector<std::string> events;
        ScanReporter r([&](std::string_view, std::string p) { events.push_back(p); }, root, 1, 1);
        try {
            sync_folder_songs_with(&r, root, *db, parser.services());
            // Reached only if the scan returns normally, which would mean that it accepted the
            // loss of all three songs.
            ADD_FAILURE() << "the guard must trip";
        } catch (const CommandError& e) {
            EXPECT_STREQ(e.what(), kDeletionGuardText);
        }
        ASSERT_FALSE(events.empty());
        // The refusal is reported as well as thrown: the last event must be an error that carries
        // the same text.
        EXPECT_NE(events.back().find("\"phase\":\"error\""), std::string::npos);
        EXPECT_NE(events.back().find(kDeletionGuardText), std::string::npos);
        EXPECT_EQ(index_of(*db, root).size(), 3u);
    }
    // A folder never scanned has nothing to protect.
    EXPECT_TRUE(
        sync_folder_songs_with(nullptr, dir.path() + "/never", *db, parser.services()).empty());
}

TEST(FolderSync, TheDatabaseIsFreeWhileFilesAreParsed) {
    TempFolder dir;
    auto db = scan_test::open_db(dir);
    const std::string root = dir.path() + "/lib";
    for (int i = 0; i < 4; ++i) dir.file("lib/" + std::to_string(i) + ".mp3");
    FakeParser parser;
    auto services = parser.services();
    // Copied before the member is replaced below, so that the new function can still reach the
    // original parser.
    auto parse = services.parse;
    // A parse that needs the lock would hang here if the scan held it.
    services.parse = [&](const ParseJob& job) {
        db->with([](sql::Connection& c) { c.exec("SELECT 1"); });
        return parse(job);
    };
    EXPECT_EQ(sync_folder_songs_with(nullptr, root, *db, services).size(), 4u);
}

// The grouping of a scan can change stored songs that were not parsed again: their rows are
// rewritten where they stand, so the library holds what the scan answered.
TEST(FolderSync, StoredSongsRegroupedByTheScanAreWrittenToo) {
    // The files before and after the rescan, and what the row of a.mp3 must then say. That file is
    // in both lists of each case with the same artist, so a change in its row can come only from
    // the grouping.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> before, after;  // file, artist
        const char* a_album_artist;                                      // a.mp3 after the rescan
        bool a_various;
    };
    // A song carried over with the "Various Artists" a grouping gave it does not take that for
    // a tag: the album stays one of various artists while they are there, and is Ann's again
    // when she is left alone on it.
    const Case cases[] = {
        {"a second artist joins",
         {{"a", "Ann"}},
         {{"a", "Ann"}, {"b", "Bob"}},
         "Various Artists",
         true},
        {"the second artist leaves", {{"a", "Ann"}, {"b", "Bob"}}, {{"a", "Ann"}}, "Ann", false},
        {"nothing changes",
         {{"a", "Ann"}, {"b", "Bob"}},
         {{"a", "Ann"}, {"b", "Bob"}},
         "Various Artists",
         true},
        {"one artist throughout", {{"a", "Ann"}}, {{"a", "Ann"}, {"b", "Ann"}}, "Ann", false},
    };
    for (const auto& k : cases) {
        TempFolder dir;
        auto db = scan_test::open_db(dir);
        const std::string root = dir.path() + "/lib";
        // The file's content is its artist; every file is on one album.
        DiffServices services{[](const ParseJob& job) -> std::optional<SongRecord> {
                                  std::ifstream in(job.path);
                                  std::string artist((std::istreambuf_iterator<char>(in)), {});
                                  auto s = complete_song(job.normalized_path);
                                  // The album artist is set to the file's own artist, so "Various
                                  // Artists" can only be the work of the grouping function.
                                  s.artist = s.album_artist = artist;
                                  s.artist_names = s.effective_artist_names = {artist};
                                  struct stat st {};
                                  stat(job.path.c_str(), &st);
                                  s.file_size = static_cast<std::uint64_t>(st.st_size);
                                  s.file_modified_at =
                                      static_cast<std::uint64_t>(st.st_mtim.tv_sec);
                                  return s;
                              },
                              [](std::vector<SongRecord>& s) { return assign_album_groups(s); }};
        for (auto& [name, artist] : k.before) dir.file("lib/" + name + ".mp3", artist);
        sync_folder_songs_with(nullptr, root, *db, services);
        const std::string a = root + "/a.mp3";
        std::int64_t a_id = 0;
        db->with([&](sql::Connection& c) {
            // The cover, the row id and the play history entry mark the row of a.mp3. They are
            // checked at the end to show that it was updated in place and not deleted and inserted
            // again.
            c.exec("UPDATE songs SET cover_thumb_path = '/t/a.jpg'");
            auto st = c.prepare("SELECT id FROM songs WHERE path = ?1");
            st.bind(1, std::string_view(a));
            ASSERT_TRUE(st.step());
            a_id = st.int64(0);
            auto h = c.prepare("INSERT INTO play_history (song_path, played_at) VALUES (?1, 7)");
            h.bind(1, std::string_view(a)).run();
        });
        // Files whose name is absent from the second list are deleted from the disk; their rows
        // are left for the scan to deal with.
        for (auto& [name, artist] : k.before) {
            bool kept = false;
            for (auto& [n, _] : k.after) kept = kept || n == name;
            if (!kept) std::filesystem::remove(root + "/" + name + ".mp3");
        }
        for (auto& [name, artist] : k.after) {
            // Files that are already there are not written again, so their size and time stay the
            // same and the rescan takes them from the database.
            if (!std::filesystem::exists(root + "/" + name + ".mp3")) {
                dir.file("lib/" + name + ".mp3", artist);
            }
        }

        auto answer = sync_folder_songs_with(nullptr, root, *db, services);
        auto stored = index_of(*db, root);
        // Equal sizes, together with the lookup of each answered path below, mean that the
        // database has no song the scan did not answer.
        ASSERT_EQ(stored.size(), answer.size()) << k.what;
        for (const auto& s : answer) {
            auto at = stored.find(s.path);
            // Has to stop the test on a missing path, because the result is dereferenced on the
            // next line.
            ASSERT_TRUE(at) << k.what << " " << s.path;
            const SongRecord& row = stored.songs[*at];
            if (s.id) {  // new songs have none in the answer
                EXPECT_EQ(row.id, s.id) << k.what << " " << s.path;
            }
            EXPECT_EQ(row.album_artist, s.album_artist) << k.what << " " << s.path;
            EXPECT_EQ(row.album_key, s.album_key) << k.what << " " << s.path;
            EXPECT_EQ(row.is_various_artists_album, s.is_various_artists_album) << k.what;
            EXPECT_EQ(row.collapse_artist_credits, s.collapse_artist_credits) << k.what;
            EXPECT_EQ(row.effective_artist_names, s.effective_artist_names) << k.what;
            EXPECT_EQ(row.cover_thumb_path, s.cover_thumb_path) << k.what;
        }
        const SongRecord& row = stored.songs[*stored.find(a)];
        EXPECT_EQ(row.id, a_id) << k.what;
        EXPECT_EQ(row.artist, "Ann") << k.what;
        EXPECT_EQ(row.is_various_artists_album, k.a_various) << k.what;
        // In the case where Bob leaves, the row held "Various Artists" after the first scan and
        // must have gone back to "Ann".
        EXPECT_EQ(row.album_artist, k.a_album_artist) << k.what;
        EXPECT_EQ(row.cover_thumb_path, "/t/a.jpg") << k.what;
        // The history refers to the song by its path, so the entry has to survive the rewriting of
        // the row.
        db->with([&](sql::Connection& c) {
            auto h = c.prepare("SELECT COUNT(*) FROM play_history WHERE song_path = ?1");
            h.bind(1, std::string_view(a));
            ASSERT_TRUE(h.step());
            EXPECT_EQ(h.int64(0), 1) << k.what;
        });
    }
}

TEST(FolderSync, StatusLineOnlyWhenSomethingChanged) {
    // With all three counts at zero the line is empty, without even a line break. Otherwise the
    // counts appear in the order added, updated, deleted.
    EXPECT_EQ(scan_status_line(0, 0, 0), "");
    EXPECT_EQ(scan_status_line(3, 1, 30), "[刷新] 新增: 3 首, 更新: 1 首, 删除: 30 首\n");
}

}  // namespace
}  // namespace tavro
