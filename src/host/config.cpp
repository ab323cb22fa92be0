#include "host/config.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

namespace tavro {

bool AppConfig::knows_window(const std::string& label) const {
    return std::find(window_labels.begin(), window_labels.end(), label) != window_labels.end();
}

AppConfig build_app_context(const EmbeddedFile* files) {
    AppConfig config;
    config.product_name = "Tavro Player";
    config.version = "0.1.0";
    WindowConfig main;
    main.label = "main";
    main.title = "Tavro Player";
    main.width = 1200;
    main.height = 800;
    main.min_width = 960;
    main.min_height = 640;
    main.decorations = false;
    main.transparent = true;
    main.visible = false;
    config.windows.push_back(main);
    config.window_labels = {"main", "mini-player", "desktop-lyrics"};
    config.files = files;
    return config;
}

namespace {

struct ThreadSlot {
    const EmbeddedFile* files;
    std::optional<AppConfig> result;
};

void* context_creation_thread_body(void* arg) {
    auto* slot = static_cast<ThreadSlot*>(arg);
    try {
        slot->result = build_app_context(slot->files);
    } catch (const std::exception&) {
        slot->result.reset();
    }
    return nullptr;
}

}  // namespace

AppConfig build_config_on_thread(const EmbeddedFile* files) {
    ThreadSlot slot{files, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, context_creation_thread_body, &slot);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "fatal: failed to spawn a thread with an 8 MiB stack: %s (os error %d)\n",
                     std::strerror(rc), rc);
        std::exit(101);
    }
    pthread_setname_np(thread, "app-config");
    pthread_join(thread, nullptr);
    if (!slot.result) {
        std::fprintf(stderr, "the generated application configuration failed during its creation\n");
        std::exit(101);
    }
    return std::move(*slot.result);
}

}  // namespace tavro
