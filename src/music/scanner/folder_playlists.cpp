/*
 * Splits songs into one playlist per folder that directly holds them, then sorts the playlists by
 * name. Each takes copies of its songs in input order; a song whose path has no parent is left
 * out.
 */
#include "music/scanner/folder_playlists.h"

#include <algorithm>
#include <unordered_map>

#include "base/json_writer.h"
#include "music/utils.h"

namespace tavro {

namespace {

// The parent of an absolute or relative path; none for a root or a bare name's "".
std::optional<std::string> parent_folder(std::string_view path) {
    // Extra slashes are ignored: "/a//b/" gives "/a", "/b" gives "/", and a bare "b" gives an
    // empty string.
    auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return std::nullopt;  // "" or a root
    auto slash = path.rfind('/', end);
    if (slash == std::string_view::npos) return std::string();
    auto parent = path.substr(0, slash);
    auto keep = parent.find_last_not_of('/');
    return keep == std::string_view::npos ? std::string("/")
                                          : std::string(parent.substr(0, keep + 1));
}

}  // namespace

void FolderPlaylist::write_json(JsonWriter& w) const {
    w.begin_object().field("name", name).field("path", path).field("songs", songs).end_object();
}

std::vector<FolderPlaylist> group_folder_playlists(const std::vector<SongRecord>& songs) {
    std::vector<FolderPlaylist> playlists;
    std::unordered_map<std::string, std::size_t> by_folder;
    for (const auto& song : songs) {
        auto parent = parent_folder(song.path);
        if (!parent) continue;
        // The map holds positions, not pointers, because playlists may reallocate as it grows.
        auto [it, added] = by_folder.try_emplace(*parent, playlists.size());
        if (added) {
            FolderPlaylist p;
            p.name = path_last_component(*parent).value_or(kUnknownFolderName);
            p.path = *parent;
            playlists.push_back(std::move(p));
        }
        playlists[it->second].songs.push_back(song);
    }
    // Sorting comes last, as it makes those positions stale; folders of equal name stay in order
    // of first appearance.
    std::stable_sort(
        playlists.begin(), playlists.end(),
        [](const FolderPlaylist& a, const FolderPlaylist& b) { return a.name < b.name; });
    return playlists;
}

}  // namespace tavro
