#pragma once
#include "host/embedded_files.h"

namespace tavro {

// The program entry: builds the configuration, picks the host, runs setup and the loop.
int run(int argc, char** argv, const EmbeddedFile* files);

}  // namespace tavro
