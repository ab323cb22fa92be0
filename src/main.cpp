#include <cstdio>
#include <cstdlib>

#include "host/embedded_files.h"
#include "run.h"
#ifdef TAVRO_HAVE_DESKTOP
#include "host/desktop/desktop_host.h"
#endif

int main(int argc, char** argv) {
#ifdef TAVRO_HAVE_DESKTOP
    int code = tavro::run(argc, argv, tavro::embedded_files(), tavro::run_desktop_host);
#else
    int code = tavro::run(argc, argv, tavro::embedded_files());
#endif
    std::fflush(nullptr);
    // Detached threads (player, pruner, runtime) may still run; end without unwinding them.
    std::_Exit(code);
}
