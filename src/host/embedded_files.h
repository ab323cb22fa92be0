#pragma once
#include <cstddef>

namespace tavro {

// One front-end file compiled into the binary; the table ends with a null path.
struct EmbeddedFile {
    const char* path;  // "/index.html"
    const unsigned char* data;
    std::size_t size;
};

// Defined by the generated file of the build (not part of the core library).
const EmbeddedFile* embedded_files();

}  // namespace tavro
