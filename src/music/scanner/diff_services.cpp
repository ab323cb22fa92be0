// The real parser and album grouping behind a scan.
#include "music/album_grouping.h"
#include "music/scanner/diff.h"
#include "music/scanner/parser.h"

namespace tavro {

DiffServices default_diff_services() {
    DiffServices s;
    s.parse = [](const ParseJob& job) {
        return parse_audio_file(job.path, job.normalized_path, job.extension);
    };
    s.group = [](std::vector<SongRecord>& songs) { return assign_album_groups(songs); };
    return s;
}

}  // namespace tavro
