// The real parser and album grouping behind a scan.
#include "music/scanner/diff.h"

#if __has_include("music/scanner/parser.h")
#include "music/album_grouping.h"
#include "music/scanner/parser.h"
#define TAVRO_HAVE_PARSER 1
#endif

namespace tavro {

DiffServices default_diff_services() {
    DiffServices s;
#ifdef TAVRO_HAVE_PARSER
    s.parse = [](const ParseJob& job) {
        return parse_audio_file(job.path, job.normalized_path, job.extension);
    };
    s.group = [](std::vector<SongRecord>& songs) { assign_album_groups(songs); };
#else
    s.parse = [](const ParseJob&) { return std::optional<SongRecord>(); };
#endif
    return s;
}

}  // namespace tavro
