#pragma once
// The TagLib stream that a tag save writes through: it reads the song until the first change,
// and then becomes the new file (a FileReplacement's descriptor), made from the song's bytes
// with that change in one pass. TagLib's own file stream drops write errors; this one keeps
// the first failure, after which it writes nothing more.
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include <taglib/tiostream.h>

namespace tavro::tags {

class ReplacementStream final : public TagLib::IOStream {
  public:
    ReplacementStream(int song_fd, std::uint64_t song_size, int new_fd, std::string name);

    TagLib::FileName name() const override { return name_.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0,
                unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return pos_; }
    long length() override { return static_cast<long>(length_); }
    void truncate(long length) override;

    // Whether anything was written: the new file holds the song with the changes.
    bool changed() const { return copied_; }
    // The first read or write that failed; none when all went through.
    const std::error_code& error() const { return error_; }

  private:
    int read_fd() const { return copied_ ? new_fd_ : song_fd_; }
    bool failed(int err);
    bool write_at(std::uint64_t at, const char* data, std::size_t n);
    // The new file: the song with [at, at + replace) replaced by `data`.
    bool copy_with(std::uint64_t at, std::uint64_t replace, const TagLib::ByteVector& data);
    // Moves the new file's bytes from `from` to its end so that they begin at `to`.
    bool move_tail(std::uint64_t from, std::uint64_t to);

    int song_fd_;
    int new_fd_;
    std::string name_;
    std::uint64_t length_;
    long pos_ = 0;
    bool copied_ = false;
    std::error_code error_;
    std::vector<char> buffer_;
};

}  // namespace tavro::tags
