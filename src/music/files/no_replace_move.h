#pragma once
// Moving and renaming the user's files without ever replacing another file.
#include <string>
#include <system_error>

namespace tavro {

// Renames `from` to `to` within one file system. Another file at `to` is never replaced: the
// answer is then EEXIST and nothing changes. A `to` that names the source itself (same device
// and inode, as a case-only change on a case-insensitive mount) is no other file, so the name
// still changes, by way of `temp`. Where the file system refuses RENAME_NOREPLACE, a
// non-folder is linked to `to` and then unlinked from `from`. Across file systems the answer
// is EXDEV.
std::error_code rename_no_replace(const std::string& from, const std::string& to,
                                  const std::string& temp);

// As rename_no_replace, but a regular file on another file system is copied into `temp` beside
// `to` (bytes, mode and modification time kept), flushed, renamed to `to` without replacing,
// and only then removed from `from`. A failed copy leaves `from` whole and neither `temp` nor
// `to`. Folders and other kinds across file systems answer EXDEV. A kill at any step leaves
// the file whole at `from` or at `to` (or at both, with the same bytes), plus at most `temp`.
std::error_code move_no_replace(const std::string& from, const std::string& to,
                                const std::string& temp);

// True when `to` names the very entry at `from` (one file under two spellings), not a second
// name of a hard-linked file.
bool names_source_itself(const std::string& from, const std::string& to);

// Makes a change of entries in the folder holding `path` durable.
void sync_parent_folder(const std::string& path);

}  // namespace tavro
