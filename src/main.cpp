#include <cstdio>
#include <cstdlib>

#include "host/embedded_files.h"
#include "run.h"

int main(int argc, char** argv) {
    int code = tavro::run(argc, argv, tavro::embedded_files());
    std::fflush(nullptr);
    // Detached threads (player, pruner, runtime) may still run; end without unwinding them.
    std::_Exit(code);
}
