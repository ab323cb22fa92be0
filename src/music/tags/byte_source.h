#pragma once
// Sequential reads over a file (8 KiB buffer; a read after a seek away fetches only 1 KiB,
// as walkers read a header and seek on) or a memory block, with sizes in 64 bits so
// that declared chunk sizes never reserve memory before the bytes exist.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"

namespace tavro::tags {

enum class ReadStatus { Ok, End, Error };

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Exactly n bytes into out; End when the source ends first.
    virtual ReadStatus read_exact(char* out, std::size_t n) = 0;
    virtual bool seek(std::uint64_t offset) = 0;
    virtual std::uint64_t position() const = 0;
    virtual std::uint64_t size() const = 0;
};

class FileSource final : public ByteSource {
  public:
    // None unless the path names a regular file that can be read (opening never waits).
    static std::unique_ptr<FileSource> open(const std::string& path);
    ReadStatus read_exact(char* out, std::size_t n) override;
    bool seek(std::uint64_t offset) override;
    std::uint64_t position() const override { return pos_; }
    std::uint64_t size() const override { return size_; }
    // The open descriptor; reads use pread, so its offset is for other readers.
    int descriptor() const { return fd_.get(); }

  private:
    FileSource(FileDescriptor fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
    FileDescriptor fd_;
    std::uint64_t size_;
    std::uint64_t pos_ = 0;
    // The buffer holds [buffer_at_, buffer_at_ + buffer_len_) of the file.
    std::uint64_t buffer_at_ = 0;
    std::size_t buffer_len_ = 0;
    bool sought_ = false;  // the last seek left the buffer
    char buffer_[8192];
};

class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::string_view data) : data_(data) {}
    ReadStatus read_exact(char* out, std::size_t n) override;
    bool seek(std::uint64_t offset) override;
    std::uint64_t position() const override { return pos_; }
    std::uint64_t size() const override { return data_.size(); }

  private:
    std::string_view data_;
    std::uint64_t pos_ = 0;
};

// The next n bytes, or none when they cannot be read whole.
std::optional<std::string> read_chunk_bytes(ByteSource& src, std::uint64_t n);
// Moves n bytes forward; false when that passes the end or the seek fails.
bool skip_chunk_bytes(ByteSource& src, std::uint64_t n);

}  // namespace tavro::tags
