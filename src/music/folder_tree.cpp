/*
 * Builds folder nodes from two sources: the disk gives the subfolders, the database gives the song
 * count and cover path. One recursive builder serves both entry points, which differ in the depth
 * they allow: roots come with their direct subfolders, while a folder's children come alone. A
 * folder that cannot be listed yields no node, so it drops out of its parent's list without
 * failing the call.
 */
#include "music/folder_tree.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "base/os_error.h"
#include "base/utf8.h"
#include "database/folder_queries.h"
#include "music/utils.h"

namespace tavro {

namespace fs = std::filesystem;

void FolderTreeNode::write_json(JsonWriter& w) const {
    w.begin_object()
        .field("name", name)
        .field("path", path)
        .field("children", children)
        .field("child_count", child_count)
        .field("children_loaded", children_loaded)
        .field("song_count", song_count)
        .field("cover_song_path", cover_song_path)
        .field("is_expanded", is_expanded)
        .end_object();
}

// Sets ec only when the folder cannot be opened. The order is by the bytes of the name, so "Zoo"
// comes before "abc".
std::vector<std::string> list_sorted_subfolders(const std::string& folder, std::error_code& ec) {
    struct Sub {
        std::string name;
        std::string path;
    };
    std::vector<Sub> subs;
    fs::directory_iterator it(folder, ec);
    if (ec) return {};
    for (const fs::directory_iterator end; it != end;) {
        const auto& entry = *it;
        std::string name = entry.path().filename().string();
        // An entry whose type cannot be told answers false through this code instead of throwing,
        // and is left out.
        std::error_code entry_ec;
        // A path with replacement characters would name no folder: such names are left out.
        // The entry's own test takes the type the listing told (a link is still followed), so
        // that counting a folder's subfolders reads no file's status.
        if (is_valid_utf8(name) && entry.is_directory(entry_ec)) {
            subs.push_back({std::move(name), entry.path().string()});
        }
        std::error_code next_ec;
        it.increment(next_ec);
        // A listing that breaks off midway keeps the entries read so far and reports no error.
        if (next_ec) break;
    }
    std::stable_sort(subs.begin(), subs.end(),
                     [](const Sub& a, const Sub& b) { return a.name < b.name; });
    std::vector<std::string> out;
    out.reserve(subs.size());
    for (auto& s : subs) out.push_back(std::move(s.path));
    return out;
}

std::optional<FolderTreeNode> build_folder_node(sql::Connection& conn, const std::string& folder,
                                                std::uint32_t depth, std::uint32_t max_depth) {
    if (depth > max_depth) return std::nullopt;
    FolderTreeNode node;
    node.path = normalize_path(folder);
    auto last = path_last_component(folder);
    // A path without a last component shows its whole normalised form as its name.
    node.name = last ? std::move(*last) : node.path;

    std::error_code ec;
    auto subfolders = list_sorted_subfolders(folder, ec);
    if (ec) return std::nullopt;
    // Counts the subfolders listed, not the nodes built: with three subfolders of which one cannot
    // be opened, child_count is 3 and children holds 2.
    node.child_count = subfolders.size();
    if (depth < max_depth) {
        for (const auto& sub : subfolders) {
            if (auto child = build_folder_node(conn, sub, depth + 1, max_depth)) {
                node.children.push_back(std::move(*child));
            }
        }
        node.children_loaded = true;
    } else {
        // At the depth limit the children are left out, so the node counts as loaded only when
        // there are none to fetch.
        node.children_loaded = subfolders.empty();
    }
    node.song_count = folder_song_count(conn, folder);
    // The cover query is skipped for a folder without songs, and the cover path keeps its default.
    if (node.song_count > 0) node.cover_song_path = folder_first_song_path(conn, folder);
    return node;
}

std::vector<FolderTreeNode> build_folder_hierarchy(sql::Connection& conn, FolderRoots roots) {
    auto st = conn.prepare(roots == FolderRoots::Library
                               ? "SELECT path FROM library_folders ORDER BY added_at DESC"
                               : "SELECT path FROM sidebar_folders ORDER BY added_at DESC");
    const auto paths = sql::read_text_rows_or_throw(st);
    std::vector<FolderTreeNode> out;
    for (const auto& path : paths) {
        // Depth 0 of 1 gives each root its direct subfolders as nodes; what lies below those is
        // only counted.
        if (auto node = build_folder_node(conn, path, 0, 1)) out.push_back(std::move(*node));
    }
    return out;
}

std::vector<FolderTreeNode> build_folder_children(sql::Connection& conn,
                                                  const std::string& folder) {
    std::error_code ec;
    auto subfolders = list_sorted_subfolders(folder, ec);
    // The requested folder failing is an error for the caller, unlike a subfolder below, which is
    // merely left out.
    if (ec) throw CommandError(os_error_text(ec));
    std::vector<FolderTreeNode> out;
    for (const auto& sub : subfolders) {
        // With a limit of 0 each child lists its own subfolders only to count them, so a tree can
        // be opened one level at a time.
        if (auto node = build_folder_node(conn, sub, 0, 0)) out.push_back(std::move(*node));
    }
    return out;
}

}  // namespace tavro
