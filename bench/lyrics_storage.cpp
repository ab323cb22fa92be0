// Loading and saving a song's lyrics, warm cache: milliseconds per call (median and worst) for
// the payload of a song with a side file, of a song without lyrics in a folder of 10,000 files,
// of a FLAC with a 5 MB cover, and for saving into the tag of a 50 MB FLAC with and without
// room in its padding.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/xiphcomment.h>

#include "music/lyrics/lyrics_edit.h"

// Times loading and saving lyrics against files built in a temporary folder named after the
// process id. main has a Python script make small audio templates, lays out a folder per case and
// hands each case to measure, whose figures go to report. The cases run one after another and
// share one exit status, which becomes 1 when a load from a song given lyrics comes back empty.
// ffmpeg makes the large FLAC, which is copied anew before each save.
extern char** environ;
namespace fs = std::filesystem;
using namespace tavro;

namespace {

// Runs a program with its stdout sent to /dev/null and waits for it; stderr is still inherited.
// Only a normal exit with code 0 gives true, so a failed spawn or death by signal counts as
// failure. args must hold at least the program's name.
bool run_program(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn
    // returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes two lines per step under the same stamp, a lyric and its translation, so 60 steps give
// 120 lines. Step 75 is stamped [01:15.25], from 75 / 60, 75 % 60 and 525 % 100.
std::string lrc_text(int lines) {
    std::string out;
    for (int i = 0; i < lines; ++i) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "[%02d:%02d.%02d]", i / 60, i % 60, (i * 7) % 100);
        out += std::string(stamp) + "第" + std::to_string(i) + "行的歌词 words of line\n";
        out += std::string(stamp) + "the translation of line " + std::to_string(i) + "\n";
    }
    return out;
}

struct Figures {
    double median, worst;
};

// Runs prepare and call runs + 1 times but times only call, so set-up such as copying a file stays
// out of the figures. runs must be at least 1, or the list read at the end is empty.
Figures measure(int runs, const std::function<void()>& prepare, const std::function<void()>& call) {
    std::vector<double> ms;
    for (int i = 0; i <= runs; ++i) {
        prepare();
        auto t0 = std::chrono::steady_clock::now();
        call();
        double d = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                       .count();
        if (i > 0) ms.push_back(d);  // the first run warms the cache
    }
    std::sort(ms.begin(), ms.end());
    // With 50 runs this takes index 25 of the sorted times, the upper of the two middle ones.
    return {ms[ms.size() / 2], ms.back()};
}

void report(const char* what, Figures f) {
    std::printf("%-58s median %8.2f ms   worst %8.2f ms\n", what, f.median, f.worst);
}

}  // namespace

int main() {
    const fs::path root =
        fs::temp_directory_path() / ("tavro-bench-lyrics-" + std::to_string(getpid()));
    const fs::path templates = root / "templates";
    const fs::path script = fs::path(TAVRO_SOURCE_DIR) / "tests/fixtures/make_audio_fixtures.py";
    if (!run_program({"/usr/bin/python3", script.string(), templates.string()})) {
        std::fprintf(stderr, "cannot generate the fixtures\n");
        return 1;
    }
    const std::string text = lrc_text(60);
    int status = 0;

    // A song with a side file.
    fs::create_directories(root / "side");
    fs::copy_file(templates / "bare.mp3", root / "side/Song.mp3");
    // The temporary stream closes at the end of this statement, so the text is written out before
    // timing starts.
    std::ofstream(root / "side/Song.lrc") << text;
    report("payload, side file (120 lines)",
           measure(
               50, [] {},
               [&] {
                   if (lyrics::get_song_lyrics_payload((root / "side/Song.mp3").string())
                           .semantic_lines.empty()) {
                       status = 1;
                   }
               }));

    // A song without lyrics among 10,000 files: the side file is looked for by listing them.
    fs::create_directories(root / "big");
    for (int i = 0; i < 10000; ++i) {
        // Even numbers make empty .mp3 files and odd ones .lrc files, so 5,000 side files are
        // present but none is named after Song.
        std::ofstream(root / "big" / ("track " + std::to_string(i) + (i % 2 ? ".lrc" : ".mp3")));
    }
    fs::copy_file(templates / "bare.mp3", root / "big/Song.mp3");
    report(
        "payload, no lyrics, folder of 10,000 files",
        measure(
            20, [] {}, [&] { lyrics::get_song_lyrics_payload((root / "big/Song.mp3").string()); }));

    // A FLAC with a 5 MB cover and lyrics in its Vorbis comment.
    fs::create_directories(root / "cover");
    const fs::path covered = root / "cover/Song.flac";
    fs::copy_file(templates / "t.flac", covered);
    {
        // f has a block of its own so that the file is closed before the loads are timed.
        TagLib::FLAC::File f(covered.c_str());
        auto* pic = new TagLib::FLAC::Picture;
        pic->setType(TagLib::FLAC::Picture::FrontCover);
        pic->setMimeType("image/jpeg");
        std::string data(5 << 20, '\0');
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
        pic->setData(TagLib::ByteVector(data.data(), static_cast<unsigned>(data.size())));
        // f takes ownership of pic here, so it is not deleted by hand.
        f.addPicture(pic);
        f.xiphComment(true)->addField("LYRICS", TagLib::String(text, TagLib::String::UTF8));
        f.save();
    }
    report("payload, FLAC with a 5 MB cover, lyrics in the tag",
           measure(
               20, [] {},
               [&] {
                   if (lyrics::get_song_lyrics_payload(covered.string()).semantic_lines.empty()) {
                       status = 1;
                   }
               }));

    // Saving into a 50 MB FLAC (white noise barely compresses).
    const fs::path big_template = root / "noise.flac";
    if (!run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                      "anoisesrc=d=400:c=white:r=44100:a=0.5", "-ac", "2", "-c:a", "flac",
                      big_template.string()})) {
        std::fprintf(stderr, "cannot generate the 50 MB FLAC\n");
        return 1;
    }
    std::printf("50 MB FLAC: %.1f MB\n", fs::file_size(big_template) / 1e6);
    const fs::path target = root / "save/Song.flac";
    fs::create_directories(target.parent_path());
    // A save writes into the target, so each run starts from a new copy; from the second run on
    // the target exists and has to be overwritten.
    auto fresh = [&] { fs::copy_file(big_template, target, fs::copy_options::overwrite_existing); };
    auto save = [&](const std::string& lyrics_text) {
        // The text is copied into the returned callback, which therefore does not depend on the
        // argument staying alive; target is used by reference.
        return [&, lyrics_text] {
            lyrics::save_song_lyrics(target.string(), lyrics_text, LyricsStorageSource::Embedded,
                                     std::nullopt);
        };
    };
    report("save embedded, 50 MB FLAC, fits its padding", measure(5, fresh, save(lrc_text(20))));
    report("save embedded, 50 MB FLAC, padding too small (40 KB)",
           measure(5, fresh, save(lrc_text(400))));

    fs::remove_all(root);
    return status;
}
