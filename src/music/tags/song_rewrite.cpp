/*
 * Runs an edit against a temporary copy and puts the copy in the song's place only if each step
 * succeeds. rewrite_song opens the song, takes its stat as the reference, and gives the edit a
 * ReplacementStream joining the song to the temporary file. The song's stat is compared again
 * after the edit and once more during the commit, so that another program's change is not
 * overwritten.
 */
#include "music/tags/song_rewrite.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/atomic_file.h"
#include "base/regular_file.h"

namespace tavro::tags {

namespace {

// Device and inode notice another file put under the same name. The change time notices a write
// even when the modification time was set back afterwards.
bool same_version(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Looks at the path, not the open descriptor, which would go on showing the old file after a
// rename over it. A song that is gone counts as changed.
bool unchanged_since(const std::string& file, const struct stat& before) {
    struct stat now {};
    return ::lstat(file.c_str(), &now) == 0 && same_version(now, before);
}

}  // namespace

std::optional<std::string> rewrite_song(const std::string& path, const SongEdit& edit,
                                        const SavedCheck& check) {
    std::filesystem::path resolved;
    if (auto ec = resolve_written_file(path, resolved)) return file_error_text(ec);
    const std::string file = resolved.string();
    OpenedFile song = open_regular_file(file);
    if (!song) return file_error_text(song.error);
    struct stat before {};
    if (::fstat(song.fd.get(), &before) != 0) {
        return file_error_text(std::error_code(errno, std::generic_category()));
    }

    std::error_code ec;
    FileReplacement replacement = FileReplacement::begin(resolved, ec);
    if (ec) {
        if (is_folder_closed_error(ec)) return std::string(kFolderClosedText);
        return file_error_text(ec);
    }
    ReplacementStream stream(song.fd.get(), static_cast<std::uint64_t>(before.st_size),
                             replacement.fd(), file);
    std::optional<std::string> error = edit(stream);
    // A song that changed meanwhile explains any failure of the copy taken from it.
    if (!unchanged_since(file, before)) return std::string(kSongChangedText);
    if (error) return error;
    // Checked even when the edit reports success, as TagLib may not have noticed a failed write.
    if (stream.error()) return file_error_text(stream.error());
    if (!stream.changed()) return std::nullopt;
    if (!check(replacement.temp_path().string())) return std::string(kSavedCopyUnreadableText);
    bool song_changed = false;
    auto committed = replacement.commit(&before, [&] {
        // The flag carries the reason out of the callback, so the caller gets the song-changed
        // text and not the system's text for a cancelled operation.
        song_changed = !unchanged_since(file, before);
        return song_changed ? std::make_error_code(std::errc::operation_canceled)
                            : std::error_code();
    });
    if (song_changed) return std::string(kSongChangedText);
    if (committed) return file_error_text(committed);
    return std::nullopt;
}

}  // namespace tavro::tags
