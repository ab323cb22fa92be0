// Folder scan timings: first scan, unchanged rescan, 1% changed, on a generated library with
// tags of its own per file (40% MP3, 30% FLAC, 15% M4A, 15% Ogg Vorbis in 200 folders; every
// file its own title, 40 artists, 200 albums, track numbers and years).
// Two ways: inside this process (sync_folder_songs), and as the page calls it, through the
// headless bridge with the whole reply read by the client, with the player's peak RSS from /proc.
// Usage: build/bench_scan [file count] [inprocess|bridge|both] [path of tavro-player]
//        (ffmpeg must be on /usr/bin; the player defaults to the one beside this program)
//        With TAVRO_BENCH_SCAN_KEEP=<folder> the library is made there once and kept for the
//        next runs (profiling); the database and home are made anew each run.
//        With TAVRO_BENCH_SCAN_HOSTILE=<n>, n of the files (one in every count/n) carry a 50 MB
//        item instead: a front cover in MP3, FLAC, M4A and Ogg, or lyrics in MP3.
//        They are hard links to one file of each kind, so the disk holds each kind once.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <nlohmann/json.hpp>

#include "base/paths.h"
#include "database/database.h"
#include "music/scanner/scan_core.h"

// POSIX leaves it to the program to declare this. It hands ffmpeg the environment of this process,
// whereas the player gets one of its own.
extern char** environ;

namespace fs = std::filesystem;
using namespace tavro;

namespace {

// Folders take artists in turn, folder % 40, so a full library gives each artist five albums.
constexpr int kFolders = 200, kArtists = 40;

pid_t spawn(const std::vector<std::string>& args, char** env) {
    // The pointers refer to the strings in args, which must live until posix_spawn returns.
    // args[0] has to be a path to the program, since posix_spawn does not search PATH, and the
    // list must end in a null pointer.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, and pid has no defined value
    // then, so failure is turned into -1 for the callers.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), env) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

bool run_ffmpeg(const std::string& out, const std::vector<std::string>& codec) {
    // The source is a three-second tone made by ffmpeg itself, so no input file is needed. With -y
    // an existing output is overwritten without a question, which matters for a kept folder.
    std::vector<std::string> args{
        "/usr/bin/ffmpeg", "-hide_banner", "-loglevel",
        "error",           "-y",           "-f",
        "lavfi",           "-i",           "sine=frequency=440:duration=3"};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(out);
    pid_t pid = spawn(args, environ);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return false;
    // Both a non-zero exit code and an end by signal count as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Format {
    const char* ext;
    // Must be a multiple of 5, because one slot of the mix stands for 5%.
    int percent;
    std::vector<std::string> codec;
};

// 50 MiB, or 52,428,800 bytes.
constexpr unsigned kHugeItem = 50u << 20;

struct Hostile {
    const char* ext;
    std::size_t source;  // the ordinary file of that format it starts from
    // Changes the file in place and ends the program when it cannot be saved. It is a plain
    // function pointer, so the lambdas in the table cannot capture anything.
    void (*add)(const std::string& file);
};

void tag_or_exit(bool saved, const std::string& file) {
    if (!saved) {
        std::fprintf(stderr, "cannot write the huge item into %s\n", file.c_str());
        std::exit(1);
    }
}

// A front cover as FLAC and Ogg files hold it; the file takes it over. A FLAC metadata block
// holds less than 16 MiB, so there the cover is as large as the block allows.
TagLib::FLAC::Picture* huge_flac_picture(unsigned size) {
    auto* pic = new TagLib::FLAC::Picture;
    pic->setMimeType("image/jpeg");
    pic->setType(TagLib::FLAC::Picture::FrontCover);
    // The data is filler and no real image; what counts is its size and that it is declared as a
    // JPEG front cover.
    pic->setData(TagLib::ByteVector(size, '\xff'));
    return pic;
}

const std::vector<Hostile>& hostile_kinds() {
    // The second value is an index into `formats` in make_library: 0 MP3, 1 FLAC, 2 M4A, 3 Ogg.
    // Reordering that list without this one would give files whose content does not match their
    // extension. The table is built on the first call and lives to the end, so references to it
    // stay valid.
    static const std::vector<Hostile> kinds = {
        {"mp3", 0,
         [](const std::string& file) {
             // Passing false skips reading the audio properties, which tagging does not need. The
             // other files here are opened the same way.
             TagLib::MPEG::File f(file.c_str(), false);
             auto* pic = new TagLib::ID3v2::AttachedPictureFrame;
             pic->setMimeType("image/jpeg");
             pic->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
             pic->setPicture(TagLib::ByteVector(kHugeItem, '\xff'));
             // The argument true creates the ID3v2 tag when the file has none. The tag then owns
             // the frame, so it is not deleted here.
             f.ID3v2Tag(true)->addFrame(pic);
             tag_or_exit(f.save(TagLib::MPEG::File::ID3v2), file);
         }},
        {"mp3", 0,
         [](const std::string& file) {
             TagLib::MPEG::File f(file.c_str(), false);
             auto* lyrics = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
             // UTF-8 keeps each letter at one byte, so the text is as large as the cover in the
             // entry above.
             lyrics->setText(TagLib::String(std::string(kHugeItem, 'a'), TagLib::String::UTF8));
             f.ID3v2Tag(true)->addFrame(lyrics);
             tag_or_exit(f.save(TagLib::MPEG::File::ID3v2), file);
         }},
        {"flac", 1,
         [](const std::string& file) {
             TagLib::FLAC::File f(file.c_str(), false);
             // The block length has 24 bits, so a block ends at 16,777,215 bytes. The cover is
             // 16,776,192 bytes, and the 1024 held back leave room for the picture's type, MIME
             // type and sizes in the same block.
             f.addPicture(huge_flac_picture((16u << 20) - 1024));
             tag_or_exit(f.save(), file);
         }},
        {"m4a", 2,
         [](const std::string& file) {
             TagLib::MP4::File f(file.c_str(), false);
             TagLib::MP4::CoverArtList covers;
             covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG,
                                                 TagLib::ByteVector(kHugeItem, '\xff')));
             f.tag()->setItem("covr", covers);
             tag_or_exit(f.save(), file);
         }},
        {"ogg", 3,
         [](const std::string& file) {
             TagLib::Ogg::Vorbis::File f(file.c_str(), false);
             // An Ogg comment holds a picture as base64 text, four characters for three bytes, so
             // these 50 MiB take about 70 MB in the file.
             f.tag()->addPicture(huge_flac_picture(kHugeItem));
             tag_or_exit(f.save(), file);
         }},
    };
    return kinds;
}

TagLib::FileRef open_tags(const std::string& file) {
    TagLib::FileRef ref(file.c_str(), false);
    // A FileRef is null when TagLib cannot open the file or does not know its type. Stopping here
    // lets set_tags use the tag without checking it.
    if (ref.isNull() || !ref.tag()) {
        std::fprintf(stderr, "cannot tag %s\n", file.c_str());
        std::exit(1);
    }
    return ref;
}

void set_tags(TagLib::FileRef& ref, const std::string& title, const std::string& artist,
              const std::string& album, unsigned track, unsigned year) {
    TagLib::Tag* tag = ref.tag();
    // The encoding is named because TagLib takes a std::string as Latin-1 by default.
    tag->setTitle(TagLib::String(title, TagLib::String::UTF8));
    tag->setArtist(TagLib::String(artist, TagLib::String::UTF8));
    tag->setAlbum(TagLib::String(album, TagLib::String::UTF8));
    tag->setTrack(track);
    tag->setYear(year);
    ref.save();
}

// The library under `root`; returns the files in creation order. Every `hostile_every`-th
// file (none when 0) is a link to one of the files with a huge item.
std::vector<std::string> make_library(const std::string& base, const std::string& root,
                                      std::size_t count, std::size_t hostile_every) {
    const std::vector<Format> formats = {
        {"mp3", 40, {"-c:a", "libmp3lame", "-b:a", "128k"}},
        {"flac", 30, {"-c:a", "flac"}},
        {"m4a", 15, {"-c:a", "aac", "-b:a", "128k"}},
        {"ogg", 15, {"-c:a", "libvorbis", "-q:a", "3"}},
    };
    std::vector<std::string> sources;
    std::vector<const char*> mix;  // 20 slots, by percentage
    for (const auto& f : formats) {
        sources.push_back(base + "/src/s." + f.ext);
        if (!run_ffmpeg(sources.back(), f.codec)) {
            std::fprintf(stderr, "ffmpeg failed for %s\n", f.ext);
            std::exit(1);
        }
        // The shares become 8 slots of MP3, 6 of FLAC, 3 of M4A and 3 of Ogg, 20 in all. Files
        // take them in turn, so the mix holds for each run of 20 files and not just for the whole
        // library.
        for (int i = 0; i < f.percent / 5; ++i) mix.push_back(f.ext);
    }
    std::vector<std::string> hostile;
    if (hostile_every) {
        for (std::size_t k = 0; k < hostile_kinds().size(); ++k) {
            const Hostile& h = hostile_kinds()[k];
            hostile.push_back(fmt::format("{}/src/huge{}.{}", base, k, h.ext));
            // A kept folder may still have the file of an earlier build. Starting again from the
            // ordinary source keeps the huge items from piling up in it.
            fs::copy_file(sources[h.source], hostile.back(), fs::copy_options::overwrite_existing);
            {
                // Tagged as the others are, so that only the huge item sets them apart.
                TagLib::FileRef ref = open_tags(hostile.back());
                set_tags(ref, fmt::format("Huge song {}", k), "Artist H", "Album H", 1, 2000);
            }
            // The block above has closed its FileRef, so the item is added to a file that already
            // has its tags on disk and is open nowhere else here.
            h.add(hostile.back());
        }
    }
    std::vector<std::string> files;
    files.reserve(count);
    // Rounded up, so that kFolders folders are enough for all files: 10,000 files give 50 to a
    // folder. 250 files give 2, which fills just 125 folders. A count of 0 gives 0, but the loop
    // that divides by it does not run then.
    const std::size_t per_folder = (count + kFolders - 1) / kFolders;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t folder = i / per_folder, track = i % per_folder;
        const int artist = static_cast<int>(folder % kArtists);
        auto dir = fmt::format("{}/Artist {:02}/Album {:03}", root, artist, folder);
        // Files come folder by folder, so the first track of a folder creates it for the ones
        // after it. With 50 to a folder, file 120 is in folder 2 as "021 Track 120".
        if (track == 0) fs::create_directories(dir);
        // The huge files sit in the middle of each stretch: for every 100th they are files 50,
        // 150, 250 and so on. The kind changes from one stretch to the next, going round the
        // table.
        if (hostile_every && i % hostile_every == hostile_every / 2) {
            const std::size_t k = (i / hostile_every) % hostile.size();
            auto file =
                fmt::format("{}/{:03} Track {}.{}", dir, track + 1, i, hostile_kinds()[k].ext);
            // A hard link needs both names on one file system, which holds as src and the library
            // share a parent folder. All links of a kind are one file, with the same tags, size
            // and modification time, so a change through one name shows in all.
            fs::create_hard_link(hostile[k], file);
            files.push_back(std::move(file));
            continue;
        }
        const char* ext = mix[i % mix.size()];
        auto file = fmt::format("{}/{:03} Track {}.{}", dir, track + 1, i, ext);
        // The search has no end check, because ext was taken from this same list. The string_view
        // compares the text and not the pointers.
        std::size_t source = 0;
        while (formats[source].ext != std::string_view(ext)) ++source;
        // Neither this copy nor the link above replaces an existing file; both throw. The caller
        // therefore removes the old library first.
        fs::copy_file(sources[source], file);
        TagLib::FileRef ref = open_tags(file);
        set_tags(ref, fmt::format("Song {} of album {}", track + 1, folder),
                 fmt::format("Artist {:02}", artist), fmt::format("Album {:03}", folder),
                 static_cast<unsigned>(track + 1), static_cast<unsigned>(1970 + folder % 50));
        files.push_back(std::move(file));
    }
    return files;
}

void touch_one_percent(const std::vector<std::string>& files) {
    for (std::size_t i = 0; i < files.size(); i += 100) {
        // One byte added at the end changes the size and modification time and leaves the tags in
        // place. The stream is a temporary, closed at the end of the statement, so the byte is
        // written before the next scan starts.
        std::ofstream(files[i], std::ios::app | std::ios::binary) << '\0';
    }
}

double cpu_seconds() {
    // RUSAGE_SELF adds up all threads of the process, so CPU time can exceed wall time when a scan
    // uses several.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void in_process(const char* label, std::size_t files, DbState& db, const std::string& root) {
    double cpu0 = cpu_seconds();
    auto t0 = std::chrono::steady_clock::now();
    auto songs = sync_folder_songs(nullptr, root, db, 1, 1);
    double wall = seconds_since(t0);
    double cpu = cpu_seconds() - cpu0;
    // Linux gives ru_maxrss in kB. It is the peak since the process started, so it includes the
    // making of the library and cannot fall from one scan to the next.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf(
        "in-process %-11s %6zu songs  wall %7.3f s  %8.0f files/s  cpu %6.3f ms/file  "
        "peak RSS %6.1f MB\n",
        label, songs.size(), wall, files / wall, cpu * 1000 / files, ru.ru_maxrss / 1024.0);
    std::fflush(stdout);
}

// A field of /proc/<pid>/status, in kB.
long status_kb(pid_t pid, const std::string& key) {
    std::ifstream in(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(in, line)) {
        // The colon is part of the match, so a key does not match a longer field name that begins
        // with it. stol skips the blanks before the number and stops at the unit.
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    }
    // Returned when the field is missing or the process is gone.
    return -1;
}

// Process CPU (user + system) in seconds, from /proc/<pid>/stat.
double process_cpu(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The second field is the program name in brackets, which may hold spaces or brackets itself,
    // so splitting starts after the last closing one. f[0] is then field 3, the state, and f[11]
    // and f[12] are fields 14 and 15, user and system time in clock ticks. The process must still
    // exist.
    std::size_t at = all.rfind(')');
    std::vector<std::string> f;
    std::string word;
    // The loop goes one step past the last character so that the final word is stored too.
    for (std::size_t i = at + 2; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == ' ') {
            f.push_back(word);
            word.clear();
        } else {
            word += all[i];
        }
    }
    return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs the player for as long as the object lives: the constructor returns once the bridge can be
// called, and the destructor stops the process and waits for it.
class Player {
  public:
    Player(const fs::path& binary, const fs::path& home) {
        fs::create_directories(home / "run");
        // The XDG rules ask for a runtime folder that its owner alone can enter.
        fs::permissions(home / "run", fs::perms::owner_all);
        // These three variables are the player's whole environment. The new home keeps it off the
        // user's own library, and the dummy driver lets it run without a sound device.
        env_ = {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + (home / "run").string(),
                "SDL_AUDIODRIVER=dummy"};
        std::vector<char*> env;
        // The pointers lead into env_, so it must not change before the spawn.
        for (auto& e : env_) env.push_back(e.data());
        env.push_back(nullptr);
        pid_ = spawn({binary.string(), "--headless", "--port", "0"}, env.data());
        const fs::path bridge_file = home / ".local/share/com.nuvix.tavroplayer/bridge.json";
        nlohmann::json bridge;
        // Waits up to about 20 seconds, in steps of 50 ms. Port 0 leaves the choice of port open,
        // so the real one is known only from this file. The home is new, so the file cannot come
        // from an earlier player.
        for (int i = 0; i < 400 && bridge.is_null(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream in(bridge_file);
            // With exceptions off, a half-written file gives a discarded value. It is set back to
            // null below, so the loop tries again.
            if (in) bridge = nlohmann::json::parse(in, nullptr, false);
            if (bridge.is_discarded()) bridge = nullptr;
        }
        if (bridge.is_null()) {
            std::fprintf(stderr, "the player did not start\n");
            std::exit(1);
        }
        const std::string url = bridge["url"];
        // The port is the number after the last colon of the URL.
        client_ = std::make_unique<httplib::Client>("127.0.0.1",
                                                    std::stoi(url.substr(url.rfind(':') + 1)));
        // Ten minutes, because the first scan of a large library can take long to answer.
        client_->set_read_timeout(600);
        headers_ = {{"X-Tavro-Token", bridge["token"].get<std::string>()}};
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // start-up settles
    }
    ~Player() {
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting lets the player finish before its home folder is deleted, and leaves no zombie
        // process.
        waitpid(pid_, &status, 0);
    }
    pid_t pid() const { return pid_; }

    // The whole reply body; exits on a failed call.
    std::string invoke(const std::string& command, const nlohmann::json& args) {
        auto res = client_->Post("/invoke/" + command, headers_, args.dump(), "application/json");
        // A good reply starts with {"ok":. Looking at the start alone avoids parsing a reply of
        // many megabytes within the measured time.
        if (!res || res->status != 200 || res->body.rfind("{\"ok\":", 0) != 0) {
            std::fprintf(stderr, "%s failed: %s\n", command.c_str(),
                         res ? res->body.substr(0, 200).c_str() : "no answer");
            std::exit(1);
        }
        // Moved and not copied, as the copy would count in the measured time.
        return std::move(res->body);
    }

  private:
    std::vector<std::string> env_;
    pid_t pid_ = -1;
    std::unique_ptr<httplib::Client> client_;
    httplib::Headers headers_;
};

void through_bridge(const char* label, std::size_t files, Player& player, const std::string& root) {
    double cpu0 = process_cpu(player.pid());
    auto t0 = std::chrono::steady_clock::now();
    auto body = player.invoke("scan_music_folder", {{"folderPath", root}});
    // The clock stops once the whole reply has arrived. The parsing below, needed just to count
    // the songs, is left out of the time.
    double wall = seconds_since(t0);
    // This is the player's CPU time; the work of the client in this process is not in it.
    double cpu = process_cpu(player.pid()) - cpu0;
    auto songs = nlohmann::json::parse(body)["ok"].size();
    std::printf(
        "bridge     %-11s %6zu songs  wall %7.3f s  %8.0f files/s  cpu %6.3f ms/file  "
        "reply %5.1f MB  RSS %6.1f MB  peak RSS %6.1f MB\n",
        label, songs, wall, files / wall, cpu * 1000 / files, body.size() / 1e6,
        status_kb(player.pid(), "VmRSS") / 1024.0, status_kb(player.pid(), "VmHWM") / 1024.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = argc > 1 ? std::stoul(argv[1]) : 10000;
    std::string mode = argc > 2 ? argv[2] : "both";
    fs::path binary = argc > 3 ? fs::path(argv[3])
                               : fs::canonical("/proc/self/exe").parent_path() / "tavro-player";
    std::string tmpl = (fs::temp_directory_path() / "tavro-bench-scan-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    // The database and the player's home are always placed here, even when the library itself is
    // kept elsewhere.
    const std::string base = normalize_path(tmpl);
    const char* keep = std::getenv("TAVRO_BENCH_SCAN_KEEP");
    const std::string library_base = keep ? normalize_path(fs::absolute(keep).string()) : base;
    const char* hostile_env = std::getenv("TAVRO_BENCH_SCAN_HOSTILE");
    const std::size_t hostile = hostile_env ? std::stoul(hostile_env) : 0;
    // 5 huge files among 10,000 give one in every 2,000. Asking for more than there are files
    // would give 0, so the step is held at 1 or more.
    const std::size_t hostile_every = hostile ? std::max<std::size_t>(count / hostile, 1) : 0;
    // The number goes into the folder and list names, so a kept library with huge files and an
    // ordinary one can stand side by side.
    const std::string kind = hostile ? fmt::format("-hostile{}", hostile) : "";
    const std::string root = library_base + "/music" + kind;
    const std::string list_file = library_base + "/files" + kind + ".txt";
    std::vector<std::string> files;
    if (keep) {
        std::ifstream in(list_file);
        for (std::string line; std::getline(in, line);) files.push_back(line);
    }
    // A kept library is used again when its list has the wanted number of files. Without a kept
    // folder the list is empty, so the library is made.
    if (files.size() != count) {
        fs::remove_all(root);
        fs::create_directories(library_base + "/src");
        auto t0 = std::chrono::steady_clock::now();
        files = make_library(library_base, root, count, hostile_every);
        std::printf("made %zu files in %d folders in %.1f s (%zu with a huge item)\n", files.size(),
                    kFolders, seconds_since(t0),
                    hostile_every ? (count + hostile_every / 2) / hostile_every : 0);
        if (keep) {
            // Written after all files have been made, so the list names finished files.
            std::ofstream out(list_file);
            for (const auto& f : files) out << f << '\n';
        }
    }

    if (mode == "both" || mode == "inprocess") {
        fs::create_directories(base + "/data");
        // The three scans share one database: the first finds it empty, the second finds all files
        // known, the third finds one file in a hundred changed. The order must stay as it is.
        auto db = init_database(base + "/data");
        in_process("first scan", count, *db, root);
        in_process("unchanged", count, *db, root);
        touch_one_percent(files);
        in_process("1% changed", count, *db, root);
    }
    if (mode == "both" || mode == "bridge") {
        // The player has a home and database of its own, so its first scan starts empty even after
        // the scans in this process. It is stopped at the end of this block, before its home is
        // removed.
        Player player(binary, base + "/home");
        // Taken before the first call, as the base for the RSS figures that follow.
        std::printf("bridge     idle RSS %.1f MB\n", status_kb(player.pid(), "VmRSS") / 1024.0);
        through_bridge("first scan", count, player, root);
        through_bridge("unchanged", count, player, root);
        touch_one_percent(files);
        through_bridge("1% changed", count, player, root);
    }
    // A kept library lies outside this folder and stays.
    fs::remove_all(base);
    return 0;
}
