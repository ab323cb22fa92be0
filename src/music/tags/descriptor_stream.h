#pragma once
// A read-only TagLib stream over a descriptor we opened ourselves (a regular file, checked at
// open), so TagLib never opens the path a second time. Reads use pread: the stream keeps its
// own position and leaves the descriptor's offset to its other reader. The length is read once:
// TagLib asks for it before nearly every read, and the stream never writes.
//
// TagLib walks headers in reads of a few bytes each; they are served from one window of the
// file read ahead (or, when TagLib walks backwards, read behind), so a file costs a few
// system calls instead of dozens.
#include <string>
#include <vector>

#include <taglib/tiostream.h>

#include "base/file_view.h"

namespace tavro::tags {

class DescriptorStream final : public TagLib::IOStream {
  public:
    static constexpr long kWindow = 16 * 1024;

    // With a view, the stream reads the file as the view shows it (which outlives the stream).
    DescriptorStream(int fd, std::string name, const FileView* view = nullptr);

    TagLib::FileName name() const override { return name_.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return fd_ >= 0; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return pos_; }
    long length() override;
    void truncate(long) override {}

  private:
    // Bytes [at, at + n) of the file into `out`; the count read.
    long read_at(long at, char* out, long n) const;

    int fd_;
    std::string name_;
    const FileView* view_;
    long pos_ = 0;
    long length_ = -1;
    std::vector<char> window_;
    long window_at_ = 0;  // the file offset of window_[0]
};

}  // namespace tavro::tags
