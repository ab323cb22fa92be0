/*
 * Closes the descriptor held, if any, before taking over the new one.
 */
#include "base/file_descriptor.h"

#include <unistd.h>

namespace tavro {

void FileDescriptor::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

}  // namespace tavro
