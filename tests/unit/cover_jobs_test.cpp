/*
 * Checks the limit on cover jobs running at once, what a job's result leads to, and the storing of
 * a thumbnail path. Jobs are held at a condition variable so that the test, not timing, decides
 * when each may finish. Storing is tried on a fixture database and on one in memory without
 * tables.
 */
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "library_db_fixture.h"
#include "music/covers.h"
#include "music/covers_jobs.h"

namespace tavro {
namespace {

TEST(CoverJobs, AtMostTwoFullCoverJobsRunAtOnce) {
    CoverSemaphore semaphore;
    std::mutex m;
    std::condition_variable cv;
    int running = 0, most = 0, started = 0, released = 0;
    auto work = [&]() -> std::optional<std::string> {
        std::unique_lock lock(m);
        ++running;
        ++started;
        most = std::max(most, running);
        cv.notify_all();
        // Taken under the lock, so each job has its own number in starting order. Setting
        // `released` to 1 frees only the first job, and 3 frees them all.
        int ticket = started;
        cv.wait(lock, [&] { return released >= ticket; });
        --running;
        return "/c/" + std::to_string(ticket);
    };
    std::vector<std::string> answers(3);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] { answers[i] = run_cover_job(semaphore, work); });
    }
    {
        std::unique_lock lock(m);
        // Two jobs now hold both permits and cannot finish, so the third thread cannot have
        // entered its work.
        cv.wait(lock, [&] { return started == 2; });
        EXPECT_EQ(running, 2);
        EXPECT_EQ(semaphore.available(), 0);
        // The third waits for a permit until one of the two completes.
        released = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return started == 3; });
        released = 3;
        cv.notify_all();
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(most, 2);
    EXPECT_EQ(semaphore.available(), 2);
    // Which thread gets which ticket varies from run to run, so only the set of answers is
    // compared.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"/c/1", "/c/2", "/c/3"}));
}

TEST(CoverJobs, NoneAnswersEmptyWithoutRecordingAndAFaultReleasesThePermit) {
    ThumbnailSemaphore semaphore;
    int recorded = 0;
    // Counts calls: a job without a path must answer "" and leave this untouched.
    auto record = [&](const std::string&) { ++recorded; };
    EXPECT_EQ(run_cover_job(
                  semaphore, [] { return std::optional<std::string>(); }, record),
              "");
    EXPECT_EQ(recorded, 0);
    EXPECT_EQ(run_cover_job(
                  semaphore, [] { return std::optional<std::string>("/t"); }, record),
              "/t");
    EXPECT_EQ(recorded, 1);
    EXPECT_THROW(
        run_cover_job(semaphore,
                      []() -> std::optional<std::string> { throw std::runtime_error("boom"); }),
        std::runtime_error);
    // Both permits are back, even though the last job left by an exception.
    EXPECT_EQ(semaphore.available(), 2);
}

using testing_support::LibraryDb;

TEST_F(LibraryDb, ThumbnailPathIsRecordedForTheExactPathOnly) {
    add_song("/m/a.mp3");
    add_song("/m/b.mp3");
    record_thumbnail_path(*db, "/c/t.jpg", "/m/a.mp3");
    // This names the same file as "/m/b.mp3" but is different text, so no row matches and b's
    // column stays NULL.
    record_thumbnail_path(*db, "/c/u.jpg", "/m/./b.mp3");
    EXPECT_EQ(column("SELECT ifnull(cover_thumb_path, 'NULL') FROM songs ORDER BY path"),
              (std::vector<std::string>{"/c/t.jpg", "NULL"}));
}

TEST(CoverJobs, RecordingIgnoresStatementErrorsAndPoisonedLocks) {
    DbState db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_NO_THROW(record_thumbnail_path(db, "/c/t.jpg", "/m/a.mp3"));  // no songs table
    // The SQL error must be swallowed without marking the database as poisoned.
    EXPECT_FALSE(db.poisoned());
    try {
        // An exception leaving the callback poisons the state, which sets up the last check:
        // recording then must not throw either.
        db.with([](sql::Connection&) -> int { throw std::runtime_error("fault"); });
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(db.poisoned());
    EXPECT_NO_THROW(record_thumbnail_path(db, "/c/t.jpg", "/m/a.mp3"));
}

}  // namespace
}  // namespace tavro
