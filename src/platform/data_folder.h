#pragma once
// The data folder: where it is, how it is made, and the lock that keeps one running instance
// on it.
#include <filesystem>
#include <memory>
#include <string>

#include "base/file_descriptor.h"

namespace tavro {

// $XDG_DATA_HOME/<identifier>, else $HOME/.local/share/<identifier>. An empty or relative
// XDG_DATA_HOME is ignored. Throws CommandError("unknown path") with no usable HOME.
std::filesystem::path app_data_dir(const std::string& identifier);

// Creates the folder (and missing parents) with mode 0700; an existing folder of this user
// that others can enter is narrowed to 0700 (it holds the library and the listening history).
// Throws CommandError naming the folder.
void ensure_data_folder(const std::filesystem::path& dir);

// An exclusive lock on <data folder>/instance.lock, held while the object lives, so that a
// second instance (with another runtime folder) cannot share the data folder.
class DataFolderLock {
  public:
    // None when another running instance holds the lock. Throws CommandError when the lock
    // file cannot be opened.
    static std::unique_ptr<DataFolderLock> try_acquire(const std::filesystem::path& dir);

  private:
    explicit DataFolderLock(FileDescriptor fd) : fd_(std::move(fd)) {}
    FileDescriptor fd_;
};

}  // namespace tavro
