/*
 * Finds, checks and writes the lyrics file that sits beside a song. Paths are split as text into a
 * folder and a stem, and joined again with ".lrc"; an empty folder stands for a bare name and is
 * kept apart from the root "/". Reading tries the exact name first and lists the folder when that
 * gives no text. Writing takes a caller's target only if it passes the same name rule the reader
 * uses, then runs the writer under the song's lock and answers with the path in its normal form.
 */
#include "music/lyrics/sidecar_lyrics.h"

#include <mutex>

#include "base/atomic_file.h"
#include "base/errors.h"
#include "base/paths.h"
#include "base/regular_file.h"
#include "base/utf8.h"
#include "music/lyrics/lyrics_limits.h"
#include "music/lyrics/song_save_lock.h"
#include "support/icu/unicode_text.h"

namespace tavro::lyrics {

namespace fs = std::filesystem;

namespace {

// Lyrics files are small; a larger file is not taken for one.
constexpr std::uint64_t kMaxSideFileBytes = kMaxLyricsTextBytes;

// The size test keeps a lone "/" whole, so callers can still tell a root from an empty path.
std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// A final dot counts as an empty extension: "song." gives "song".
std::string stem_of_name(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

// An empty folder must add no slash, or a bare name would turn into a path under the root. A
// folder that ends in a slash, as "/" does, gets no second one.
std::string join(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

// A failed read and bytes that are not UTF-8 look the same to the caller, which then goes on to
// its next candidate.
std::optional<std::string> read_utf8_file(const std::string& path) {
    FileBytes file = read_regular_file(path, kMaxSideFileBytes);
    if (!file || !is_valid_utf8(file.bytes)) return std::nullopt;
    return std::move(file.bytes);
}

// The entry name's stem when its extension is "lrc" in any letter case.
std::optional<std::string_view> lrc_name_stem(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    if (!ascii_iequal(name.substr(dot + 1), "lrc")) return std::nullopt;
    return name.substr(0, dot);
}

// A bare name's folder is written as ".", so that it has a folder to compare with others.
std::string comparable_folder(const std::string& folder) {
    return normalize_path(folder.empty() ? "." : folder);
}

}  // namespace

std::optional<std::string> song_file_stem(std::string_view song_path) {
    auto name = path_last_component(song_path);
    if (!name) return std::nullopt;
    return stem_of_name(*name);
}

// Trailing slashes go first, so "/music/a.mp3/" gives "/music". For "/a.mp3" the slash is at 0 and
// the answer is "/", since "" would mean a bare name. In "music//a.mp3" the folder keeps one
// slash, "music/", which join accepts.
std::optional<std::string> song_parent_folder(std::string_view song_path) {
    std::string_view p = without_trailing_slashes(song_path);
    if (p.empty() || p == "/") return std::nullopt;
    auto slash = p.rfind('/');
    if (slash == std::string_view::npos) return std::string();
    if (slash == 0) return std::string("/");
    return std::string(p.substr(0, slash));
}

std::optional<SidecarLyrics> read_sidecar_lyrics(const std::string& song_path) {
    auto stem = song_file_stem(song_path);
    if (!stem) return std::nullopt;
    auto folder = song_parent_folder(song_path);
    if (!folder) return std::nullopt;

    std::string direct = join(*folder, *stem + ".lrc");
    // A direct file that is absent, too large or not UTF-8 does not end the search; the folder may
    // still hold a usable "Song.LRC".
    if (auto text = read_utf8_file(direct)) return SidecarLyrics{std::move(*text), direct};

    // Names that differ from the direct one in ASCII letter case only.
    std::error_code ec;
    // The error_code forms are used so that a folder that cannot be opened ends in no lyrics and
    // not in an exception.
    fs::directory_iterator it(folder->empty() ? fs::path() : fs::path(*folder), ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        std::string name = it->path().filename().string();
        auto entry_stem = lrc_name_stem(name);
        if (!entry_stem || !ascii_iequal(*entry_stem, *stem)) continue;
        std::error_code type_ec;
        // The test follows symbolic links, so a link to a regular file counts. A failed test
        // answers false and the entry is passed over.
        if (!it->is_regular_file(type_ec)) continue;
        std::string path = join(*folder, name);
        // A matching name whose text cannot be read leaves the loop running for the next match.
        if (auto text = read_utf8_file(path)) return SidecarLyrics{std::move(*text), path};
    }
    return std::nullopt;
}

bool is_side_file_of(const std::string& song_path, const std::string& target) {
    auto stem = song_file_stem(song_path);
    auto folder = song_parent_folder(song_path);
    auto target_name = path_last_component(target);
    auto target_folder = song_parent_folder(target);
    if (!stem || !folder || !target_name || !target_folder) return false;
    // The name must end the text: "x.lrc/." or "x.lrc/" names a folder.
    std::string_view written(target);
    auto slash = written.rfind('/');
    if (written.substr(slash == std::string_view::npos ? 0 : slash + 1) != *target_name) {
        return false;
    }
    auto target_stem = lrc_name_stem(*target_name);
    if (!target_stem || !ascii_iequal(*target_stem, *stem)) return false;
    // Letter case is relaxed for the file name alone; the folders must be equal in their normal
    // form.
    if (comparable_folder(*target_folder) != comparable_folder(*folder)) return false;
    // A song path that itself ends in ".lrc" passes every test above, and a save would then
    // overwrite the song.
    return normalize_path(target) != normalize_path(song_path);
}

std::string side_file_path_text(const std::string& path) {
    auto name = path_last_component(path);
    auto folder = song_parent_folder(path);
    // A root has no name to keep, so the whole path is normalised.
    if (!name || !folder) return normalize_path(path);
    return join(comparable_folder(*folder), *name);
}

std::string write_lyrics_sidecar(const std::string& song_path,
                                 const std::optional<std::string>& target, std::string_view lyrics,
                                 const SidecarFileWriter& write) {
    std::string path;
    if (target && !trim_unicode_whitespace_view(*target).empty()) {
        if (!is_side_file_of(song_path, *target))
            throw CommandError(std::string(kNotASideFileText));
        // The file is written under the caller's spelling; the normal form is used for the answer.
        path = *target;
    } else {
        auto stem = song_file_stem(song_path);
        if (!stem) throw CommandError("Invalid song path");
        auto folder = song_parent_folder(song_path);
        if (!folder) throw CommandError("Song parent folder does not exist");
        // The new file takes this exact spelling even where "Song.LRC" exists. The reader tries
        // this name first, so the saved text is the one found next time.
        path = join(*folder, *stem + ".lrc");
    }
    {
        // The registry holds locks weakly, so this pointer must live as long as the guard.
        // Declared first, it is released last, after the mutex is unlocked; a throw from the block
        // unwinds in the same order.
        auto lock = song_save_lock(normalize_path(song_path));
        std::lock_guard guard(*lock);
        if (std::error_code ec = write(lyrics, fs::path(path))) {
            throw CommandError(file_error_text(ec));
        }
    }
    return side_file_path_text(path);
}

std::string write_lyrics_sidecar(const std::string& song_path,
                                 const std::optional<std::string>& target,
                                 std::string_view lyrics) {
    return write_lyrics_sidecar(
        song_path, target, lyrics, [](std::string_view bytes, const fs::path& file) {
            return write_file_atomically(bytes, file, InPlaceFallback::WhenFolderIsClosed);
        });
}

}  // namespace tavro::lyrics
