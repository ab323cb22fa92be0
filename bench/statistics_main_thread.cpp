// The main thread during long statistics jobs on 1,000,000 songs: an export, the import of that
// file, the import of 2,000,000 recent plays and a dashboard read. While each runs, the bench's
// main thread makes the calls a playing page makes, through the program's command table: one of
// pause_audio, set_volume, seek_audio and get_playback_progress every 10 ms, and a song change
// (record_play, then add_to_history) every 250 ms. A call's answer time runs from the moment it
// was due, so a main thread held up by one call makes the calls behind it late. At the end, every
// listen sent must be stored, in the order sent.
// Usage: build/bench_statistics_main_thread [work folder [songs]]. The seeded library is kept in
// <folder>/seeded and copied for each run; without a folder, everything goes to a new folder
// under /tmp, removed after.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "database/database.h"
#include "dispatcher.h"
#include "host/app.h"
#include "host/virtual_windows.h"
#include "listen_history.h"
#include "player/types.h"
#include "statistics/song_identity.h"
#include "statistics/stat_tables.h"
#include "statistics/stat_time.h"
#include "statistics/statistics_file.h"
#include "statistics_seed.h"
#include "work_folder.h"

namespace fs = std::filesystem;
using namespace tavro;
using Clock = std::chrono::steady_clock;
using bench::album_of;
using bench::artist_of;
using bench::ms_since;
using bench::seconds_of;
using bench::title_of;

namespace {

// The library's size; a second argument sets another (recent plays in the file: twice as many).
int library_songs = 1000000;
constexpr int kDays = 3650;
constexpr std::int64_t kStart = bench::kStatsStart;
constexpr auto kTick = std::chrono::milliseconds(10);
constexpr int kTicksPerSongChange = 25;

std::string path_of(int id) {
    return fmt::format("/home/listener/Music/{}/{}/{:02} {}.flac", artist_of(id), album_of(id),
                       id % 12 + 1, title_of(id));
}

// Every song listened to, ten years of days, all hours and 300 recent plays.
void seed(DbState& db) {
    db.with([](sql::Connection& c) {
        // Room for the whole transaction: spilled pages would be written again and again.
        c.exec("PRAGMA cache_size = -4000000");
        sql::Transaction tx(c);
        auto song = c.prepare(
            "INSERT INTO songs (id, path, title, artist, album, duration, track_number) VALUES "
            "(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        StatTableWriter w(c);
        w.mark_aggregates_backfilled();
        w.upsert_global_stats(
            {1234567, 98765432100, "2014-05-13T00:00:00Z", "2024-05-10T00:00:00Z"});
        for (int id = 1; id <= library_songs; ++id) {
            const auto track = fmt::format("{}/12", id % 12 + 1);
            song.reset();
            song.bind(1, std::int64_t{id})
                .bind(2, path_of(id))
                .bind(3, title_of(id))
                .bind(4, artist_of(id))
                .bind(5, album_of(id))
                .bind(6, seconds_of(id))
                .bind(7, track);
            song.run();
            auto identity =
                build_song_identity(title_of(id), artist_of(id), album_of(id),
                                    seconds_of(id) * 1000, parse_track_number(track), "");
            const std::int64_t plays = 1 + id % 500;
            PortableSongStats stats{plays, plays * identity.duration_ms, plays / 2, plays / 7};
            stats.first_played_at = format_rfc3339_utc(kStart + id);
            stats.last_played_at = format_rfc3339_utc(kStart + 300000000 + id);
            w.upsert_song_stats(identity, stats);
        }
        bench::write_days_hours_and_recent_plays(w, kDays);
        tx.commit();
    });
}

// A host whose main thread is the bench's: posts run at once, events go nowhere.
class BenchHost : public HostBackend {
  public:
    BenchHost() { windows_.create("main", false); }
    void emit(std::optional<std::string>, std::string, std::string) override {}
    WindowHost& windows() override { return windows_; }
    void post_main(std::function<void()> fn) override { fn(); }
    void request_exit(int) override {}

  private:
    VirtualWindows windows_;
};

std::shared_ptr<PlayerState> silent_player() {
    auto player = std::make_shared<PlayerState>();
    player->shared = std::make_shared<PlaybackShared>();
    player->media_controls = std::make_shared<Poisonable<std::shared_ptr<MediaControls>>>();
    player->command_tx = std::make_shared<Poisonable<std::shared_ptr<PlayerChannel>>>(
        std::make_shared<PlayerChannel>());
    player->output_device = std::make_shared<Poisonable<OutputDeviceState>>();
    return player;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    auto i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
    return v[i];
}

struct Outcome {
    double job_ms = 0;
    std::string job_reply;
    std::vector<double> answers[4];
    int listens = 0;
};

const char* const kPlaybackCommands[4] = {"pause_audio", "set_volume", "seek_audio",
                                          "get_playback_progress"};
const char* const kPlaybackArgs[4] = {"{}", R"({"volume":0.5})",
                                      R"({"time":30,"isPlaying":true,"requestId":7})", "{}"};

class Session {
  public:
    explicit Session(std::shared_ptr<DbState> db)
        : app_(AppConfig{}, {"/usr/bin/tavro-player"}), db_(std::move(db)) {
        app_.set_backend(&host_);
        app_.state().manage(db_);
        app_.state().manage(silent_player());
    }

    // Calls `command` and, until it answers, plays the page's part on this thread.
    Outcome run_during(const std::string& command, const std::string& args) {
        Outcome out;
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto reply = std::make_shared<std::string>();
        const auto start = Clock::now();
        call(command, args, [done, reply, start, &out](Reply r) {
            out.job_ms = ms_since(start);
            *reply = (r.ok ? "ok " : "error ") + r.json.substr(0, 120);
            done->store(true);
        });
        for (long tick = 0; !done->load(); ++tick) {
            const auto due = start + tick * kTick;
            std::this_thread::sleep_until(due);
            if (tick % kTicksPerSongChange == kTicksPerSongChange - 1) song_change(out);
            const int which = static_cast<int>(tick % 4);
            call(kPlaybackCommands[which], kPlaybackArgs[which],
                 [due, &out, which](Reply) { out.answers[which].push_back(ms_since(due)); });
        }
        while (outstanding_.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        out.job_reply = *reply;
        return out;
    }

    const std::vector<int>& listened() const { return listened_; }

  private:
    void call(const std::string& command, const std::string& args, std::function<void(Reply)> fn) {
        CommandCall c;
        c.command = command;
        c.args = ArgumentBody::read(args).second;
        outstanding_.fetch_add(1);
        c.reply = [this, fn = std::move(fn)](Reply r) {
            fn(std::move(r));
            outstanding_.fetch_sub(1);
        };
        dispatch_command(app_, std::move(c));
    }

    void song_change(Outcome& out) {
        const int id = 1 + static_cast<int>((listened_.size() * 7919) % library_songs);
        listened_.push_back(id);
        ++out.listens;
        call("record_play",
             fmt::format(R"({{"payload":{{"songPath":"{}","title":"{}","listenedMs":60000,)"
                         R"("durationMs":{},"artist":"{}","album":"{}","trackNumber":null}}}})",
                         path_of(id), title_of(id), seconds_of(id) * 1000, artist_of(id),
                         album_of(id)),
             [](Reply) {});
        call("add_to_history", fmt::format(R"({{"songPath":"{}"}})", path_of(id)), [](Reply) {});
    }

    BenchHost host_;
    App app_;
    std::shared_ptr<DbState> db_;
    std::atomic<int> outstanding_{0};
    std::vector<int> listened_;
};

// The songs of the 'play' rows, in row order.
std::vector<int> stored_listens(DbState& db) {
    return db.with([](sql::Connection& c) {
        auto st =
            c.prepare("SELECT song_id FROM play_history WHERE event = 'play' ORDER BY id ASC");
        std::vector<int> ids;
        while (st.step()) ids.push_back(static_cast<int>(st.int64(0)));
        return ids;
    });
}

void report(const char* what, const Outcome& o) {
    std::printf("%s: the job took %.0f ms (%s), %d song changes\n", what, o.job_ms,
                o.job_reply.c_str(), o.listens);
    for (int i = 0; i < 4; ++i) {
        std::printf(
            "  %-24s %6zu calls  median %8.1f ms  99th %8.1f ms  slowest %8.1f ms   goal "
            "50\n",
            kPlaybackCommands[i], o.answers[i].size(), percentile(o.answers[i], 0.5),
            percentile(o.answers[i], 0.99), percentile(o.answers[i], 1.0));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto [work, remove] =
        bench::open_work_folder(argc, argv, "/tmp/tavro-bench-stats-main-XXXXXX");
    if (argc > 2) library_songs = std::stoi(argv[2]);
    const auto seeded = work / "seeded";
    auto start = Clock::now();
    if (!fs::exists(seeded / "library.db")) {
        auto fresh = init_database(seeded);
        seed(*fresh);
        fresh.reset();
        std::printf("seeded %d songs with their statistics in %.1f s\n", library_songs,
                    ms_since(start) / 1000);
    }
    const auto recent = work / "recent.json";
    if (!fs::exists(recent)) {
        std::ofstream(recent, std::ios::binary)
            << encode_statistics_export(bench::recent_plays_file(2 * library_songs, library_songs));
    }

    bool ok = true;
    const auto exported = (work / "export.json").string();
    struct Step {
        const char* what;
        const char* folder;
        std::string command, args;
    };
    const Step steps[] = {
        {"export of every song", "export", "export_statistics_file",
         fmt::format(R"({{"options":{{"filePath":"{}","includeRecentPlays":true}}}})", exported)},
        {"import of that file (merge)", "import", "import_statistics_file",
         fmt::format(R"({{"options":{{"filePath":"{}","mode":"merge",)"
                     R"("continueDuplicateImport":false}}}})",
                     exported)},
        {"import of twice as many recent plays", "recent", "import_statistics_file",
         fmt::format(R"({{"options":{{"filePath":"{}","mode":"merge",)"
                     R"("continueDuplicateImport":false}}}})",
                     recent.string())},
        {"get_behavior_stats All", "behavior", "get_behavior_stats",
         R"({"timeRange":{"type":"All"}})"},
    };
    for (const auto& step : steps) {
        auto db = bench::fresh_library_copy(seeded, work / step.folder);
        std::vector<int> listened;
        {
            Session session(db);
            const auto outcome = session.run_during(step.command, step.args);
            report(step.what, outcome);
            if (outcome.job_reply.rfind("ok", 0) != 0) ok = false;
            listened = session.listened();
        }
        if (step.command == "export_statistics_file") {
            std::printf("  file size %.1f MiB\n",
                        static_cast<double>(fs::file_size(exported)) / (1 << 20));
        }
        const bool kept = stored_listens(*db) == listened;
        std::printf("  listens stored in the order sent: %s\n", kept ? "yes" : "NO");
        if (!kept) ok = false;
    }
    if (remove) fs::remove_all(work);
    return ok ? 0 : 1;
}
