#pragma once
// A tag save never writes into the song itself: the new version is made as a temporary sibling
// (the song's bytes copied in the kernel, shared where the file system can, with the changes
// placed on the way), checked, flushed, and renamed over the song. Whatever happens the song
// is the old file or the new one, byte for byte, and no temporary file stays.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "music/tags/replacement_stream.h"

namespace tavro::tags {

inline constexpr std::string_view kFolderClosedText =
    "The song's folder does not allow new files, and tags are saved by writing a new copy of "
    "the song beside it; allow writing in the folder or save the lyrics as a side file";
inline constexpr std::string_view kSongChangedText =
    "The song file was changed or removed while its tags were being saved; it was left as it is";
inline constexpr std::string_view kSavedCopyUnreadableText =
    "The saved copy of the song could not be read back; the song was left as it was";

// Changes the song on the stream; answers the error text, none on success.
using SongEdit = std::function<std::optional<std::string>(ReplacementStream& stream)>;
// Whether the new file (complete, not yet in place) reads as a whole song again.
using SavedCheck = std::function<bool(const std::string& new_file)>;

// Follows links in `path` (the target is replaced, the link stays), runs `edit` and puts the
// result in place. A song the edit did not change is left alone. The answer is the error text
// (the system's "{text} (os error N)", kFolderClosedText, kSongChangedText,
// kSavedCopyUnreadableText or the edit's own), none on success.
std::optional<std::string> rewrite_song(const std::string& path, const SongEdit& edit,
                                        const SavedCheck& check);

}  // namespace tavro::tags
