#pragma once
// A file read with some of its byte ranges replaced by other (shorter) bytes: how a reader
// is shown a file without the items it would pass over, with the sizes around them mended.
#include <cstdint>
#include <string>
#include <vector>

namespace tavro {

// Bytes [at, at + length) of the file read as `bytes`.
struct FileCut {
    std::uint64_t at = 0;
    std::uint64_t length = 0;
    std::string bytes;
};

class FileView {
  public:
    // `cuts` in file order, apart from each other, inside `file_size`.
    FileView(int fd, std::uint64_t file_size, std::vector<FileCut> cuts);

    std::uint64_t size() const { return size_; }
    // Bytes [at, at + n) of the view into `out`; the count read (short at the end or on an
    // error).
    std::size_t read_at(std::uint64_t at, char* out, std::size_t n) const;

  private:
    struct Piece {
        std::uint64_t view_at;
        std::uint64_t length;
        std::uint64_t file_at;  // for a piece of the file
        int cut = -1;           // else the cut whose bytes it is
    };
    int fd_;
    std::vector<FileCut> cuts_;
    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
};

}  // namespace tavro
