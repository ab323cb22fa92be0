#include "commands/library_list_reply.h"

#include <gtest/gtest.h>

#include "database/library_version.h"
#include "library_db_fixture.h"

namespace tavro {
namespace {

using testing_support::LibraryDb;

// Both forms give the same answers: the one read under the caller's lock, and the one read
// from a reader's snapshot after the lock is let go (true).
class LibraryListReply : public LibraryDb, public ::testing::WithParamInterface<bool> {
  protected:
    Reply reply(const std::string& held) {
        if (GetParam()) return library_song_list_reply(*db, root, held);
        return with([&](sql::Connection& c) { return library_song_list_reply(c, held); });
    }
    std::string version() {
        return with([](sql::Connection& c) { return library_version(c); });
    }
};

TEST_P(LibraryListReply, TheHeldVersionIsAnsweredWithoutTheList) {
    add_song("/m/a.mp3");
    Reply first = reply("");
    ASSERT_TRUE(first.encoder);
    EXPECT_FALSE(first.unchanged);
    ASSERT_FALSE(first.version.empty());
    first.materialize();
    EXPECT_NE(first.json.find("/m/a.mp3"), std::string::npos);

    // Reads leave the version as it was.
    EXPECT_EQ(version(), first.version);
    Reply same = reply(first.version);
    EXPECT_TRUE(same.unchanged);
    EXPECT_FALSE(same.encoder);
    EXPECT_EQ(same.version, first.version);

    // Any other held text gets the list.
    for (const std::string& held : {std::string("x"), first.version + "0"}) {
        Reply other = reply(held);
        EXPECT_FALSE(other.unchanged) << held;
        EXPECT_TRUE(other.encoder) << held;
    }
}

TEST_P(LibraryListReply, AWriteOfEitherConnectionMakesANewVersion) {
    add_song("/m/a.mp3");
    const std::string before = version();
    add_song("/m/b.mp3");
    const std::string after_own = version();
    EXPECT_NE(after_own, before);
    Reply r = reply(before);
    EXPECT_FALSE(r.unchanged);
    EXPECT_EQ(r.version, after_own);

    // Another connection's commit (another process's, say) counts too.
    {
        sql::Connection other((root / "library.db").string(), SQLITE_OPEN_READWRITE);
        other.busy_timeout(5000);
        other.exec("UPDATE songs SET title = 'B' WHERE path = '/m/b.mp3'");
    }
    EXPECT_NE(version(), after_own);
    EXPECT_FALSE(reply(after_own).unchanged);
}

TEST_P(LibraryListReply, TheListIsTheOneOfItsVersionAndLeavesTheDatabaseWritable) {
    add_song("/m/a.mp3");
    add_song("/m/b.mp3");
    Reply r = reply("");
    EXPECT_EQ(r.version, version());
    r.materialize();
    EXPECT_NE(r.json.find("/m/a.mp3"), std::string::npos);
    EXPECT_NE(r.json.find("/m/b.mp3"), std::string::npos);
    // No read is left open: a write and a checkpoint of the whole journal go through.
    add_song("/m/c.mp3");
    EXPECT_EQ(scalar("PRAGMA wal_checkpoint(TRUNCATE)"), "0");
    Reply next = reply(r.version);
    EXPECT_FALSE(next.unchanged);
    next.materialize();
    EXPECT_NE(next.json.find("/m/c.mp3"), std::string::npos);
}

class LibraryListWithoutReader : public LibraryDb {};

TEST_F(LibraryListWithoutReader, TheListIsReadOnTheSharedConnection) {
    add_song("/m/a.mp3");
    // No library.db there to open read-only.
    Reply r = library_song_list_reply(*db, root / "elsewhere", "");
    EXPECT_FALSE(r.unchanged);
    EXPECT_EQ(r.version, with([](sql::Connection& c) { return library_version(c); }));
    r.materialize();
    EXPECT_NE(r.json.find("/m/a.mp3"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Forms, LibraryListReply, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Snapshot" : "Locked";
                         });

}  // namespace
}  // namespace tavro
