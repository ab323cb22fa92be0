#pragma once
// Folder trees of the library and sidebar folders, built from the disk and the songs table.
// Every function runs with the database lock held by the caller.
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/json_writer.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

struct FolderTreeNode {
    std::string name;
    std::string path;
    std::vector<FolderTreeNode> children;
    std::uint64_t child_count = 0;
    bool children_loaded = false;
    std::uint64_t song_count = 0;
    std::optional<std::string> cover_song_path;
    bool is_expanded = false;

    void write_json(JsonWriter& w) const;
};

// The node of `folder` with `max_depth - depth` levels below it built; none when d > m or the
// folder cannot be listed.
std::optional<FolderTreeNode> build_folder_node(sql::Connection& conn, const std::string& folder,
                                                std::uint32_t depth, std::uint32_t max_depth);

// The full paths of the folder's subfolders (links followed; names that are not UTF-8 left
// out), sorted by name in byte order. Fails with the listing's error.
std::vector<std::string> list_sorted_subfolders(const std::string& folder, std::error_code& ec);

// One two-level tree per folder of `SELECT path FROM <table> ORDER BY added_at DESC`, for the
// library folders or the sidebar folders.
enum class FolderRoots { Library, Sidebar };
std::vector<FolderTreeNode> build_folder_hierarchy(sql::Connection& conn, FolderRoots roots);

// The next level below the folder, each node without children of its own. Throws the
// operating system's text when the folder cannot be listed.
std::vector<FolderTreeNode> build_folder_children(sql::Connection& conn, const std::string& folder);

}  // namespace tavro
