#include "commands/library_list_reply.h"

#include <gtest/gtest.h>

#include "database/library_version.h"
#include "library_db_fixture.h"

namespace tavro {
namespace {

using testing_support::LibraryDb;

class LibraryListReply : public LibraryDb {
  protected:
    Reply reply(const std::string& held) {
        return with([&](sql::Connection& c) { return library_song_list_reply(c, held); });
    }
    std::string version() {
        return with([](sql::Connection& c) { return library_version(c); });
    }
};

TEST_F(LibraryListReply, TheHeldVersionIsAnsweredWithoutTheList) {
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

TEST_F(LibraryListReply, AWriteOfEitherConnectionMakesANewVersion) {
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

}  // namespace
}  // namespace tavro
