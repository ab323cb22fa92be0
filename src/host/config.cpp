/*
 * Builds the application's configuration and writes the page's security policy text.
 * build_config_on_thread runs build_app_context on a separate thread, shares one slot with it, and
 * reads the result after the join. The update API origin passes a strict check first, because it
 * goes unescaped into the policy. Script hashes are gathered once per build from the embedded
 * files, while the style nonce is given anew to each call of header.
 */
#include "host/config.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace tavro {

bool AppConfig::knows_window(const std::string& label) const {
    return std::find(window_labels.begin(), window_labels.end(), label) != window_labels.end();
}

namespace {

std::string base64(const unsigned char* data, size_t n) {
    // Base64 turns each 3 bytes, the last group padded, into 4 characters: 16 bytes give 24 and 32
    // give 44. EVP_EncodeBlock also writes a closing NUL, hence the extra byte, which the resize
    // drops.
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, int(n));
    out.resize(size_t(len));
    return out;
}

bool ends_with(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

std::string SecurityPolicy::header(const std::string& style_nonce) const {
    // ipc: and the asset scheme's Windows origins have no counterpart here: commands travel
    // as requests of 'self' in both hosts.
    std::string script = "script-src 'self' 'unsafe-inline' 'unsafe-eval'";
    for (const auto& h : script_hashes) script += " '" + h + "'";
    return "default-src 'self' http://localhost:1420; "
           "img-src 'self' asset: data: blob: https://*; " +
           script + "; style-src 'self' 'unsafe-inline' 'nonce-" + style_nonce +
           "'; font-src 'self' data:; "
           "connect-src 'self' http://localhost:1420 ws://localhost:1420 " +
           update_api_origin + ";";
}

std::optional<std::string> update_api_origin_override(const char* value) {
    if (!value) return std::nullopt;
    std::string v = value;
    if (!v.empty() && v.back() == '/') v.pop_back();
    std::string rest;
    if (v.rfind("http://", 0) == 0) {
        rest = v.substr(7);
    } else if (v.rfind("https://", 0) == 0) {
        rest = v.substr(8);
    } else {
        return std::nullopt;
    }
    std::string host = rest, port;
    // An IPv6 address has colons of its own, so the bracket marks its end: "[::1]:8123" gives host
    // "[::1]" and port "8123".
    if (!rest.empty() && rest.front() == '[') {
        auto close = rest.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = rest.substr(0, close + 1);
        std::string inner = rest.substr(1, close - 1);
        if (inner.empty() ||
            inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
            return std::nullopt;
        std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else {
        auto colon = rest.find(':');
        if (colon != std::string::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        }
        const char* host_chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
        if (host.empty() || host.find_first_not_of(host_chars) != std::string::npos ||
            host.front() == '.' || host.front() == '-')
            return std::nullopt;
    }
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // At most five digits reach stoi, so it cannot overflow: 99999 converts and is then refused by
    // the range. An empty port skips this, as for an origin that names none.
    if (!port.empty() && std::stoi(port) > 65535) return std::nullopt;
    return v;
}

std::string fresh_style_nonce() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random source");
    return base64(bytes, sizeof bytes);
}

const EmbeddedFile* find_embedded_file(const EmbeddedFile* files, const std::string& path) {
    // A null path ends the table, and a null table counts as empty.
    for (const EmbeddedFile* f = files; f && f->path; ++f) {
        if (path == f->path) return f;
    }
    return nullptr;
}

AppConfig build_app_context(const EmbeddedFile* files) {
    AppConfig config;
    config.product_name = "Tavro Player";
    config.version = TAVRO_VERSION;
    if (auto api = update_api_origin_override(std::getenv("TAVRO_UPDATE_API_BASE"))) {
        config.update_api_base = *api;
    }
    // Copied after the override is applied, so that connect-src names the same origin the update
    // check asks.
    config.security.update_api_origin = config.update_api_base;
    WindowConfig main;
    main.label = "main";
    main.title = "Tavro Player";
    main.width = 1200;
    main.height = 800;
    main.min_width = 960;
    main.min_height = 600;
    main.decorations = false;
    main.transparent = true;
    main.visible = false;
    config.windows.push_back(main);
    config.window_labels = {"main", "mini-player", "desktop-lyrics"};
    config.files = files;
    config.default_icon = default_window_icon();
    for (const EmbeddedFile* f = files; f && f->path; ++f) {
        std::string path = f->path;
        if (!ends_with(path, ".js") && !ends_with(path, ".mjs")) continue;
        unsigned char digest[SHA256_DIGEST_LENGTH];
        // Hashes the embedded bytes as they are, so a script served with other bytes would not
        // match its entry in the policy.
        SHA256(f->data, f->size, digest);
        config.security.script_hashes.push_back("sha256-" + base64(digest, sizeof digest));
    }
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
    // The new thread writes into this stack variable, so the function must not return before the
    // join.
    ThreadSlot slot{files, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, context_creation_thread_body, &slot);
    pthread_attr_destroy(&attr);
    // pthread_create returns its error code rather than setting errno, so rc itself goes to
    // strerror.
    if (rc != 0) {
        std::fprintf(stderr,
                     "fatal: failed to spawn a thread with an 8 MiB stack: %s (os error %d)\n",
                     std::strerror(rc), rc);
        std::exit(101);
    }
    pthread_setname_np(thread, "app-config");
    pthread_join(thread, nullptr);
    if (!slot.result) {
        std::fprintf(stderr,
                     "the generated application configuration failed during its creation\n");
        std::exit(101);
    }
    return std::move(*slot.result);
}

}  // namespace tavro
