/*
 * Picks a content type by comparing the lower-cased extension with a fixed list; an unknown or
 * absent extension gives the general binary type.
 */
#include "host/mime.h"

#include "base/ascii.h"

namespace tavro {

std::string mime_type_for(const std::string& path) {
    // The last dot of the whole path counts: "a.min.js" gives "js", while "v1.2/readme" gives
    // "2/readme", which matches nothing and falls through to the default.
    auto dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : ascii_lower(path.substr(dot + 1));
    if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
    // Not "text/javascript": the bridge would compress the bundles on every request.
    if (ext == "js" || ext == "mjs") return "application/javascript; charset=utf-8";
    if (ext == "css") return "text/css; charset=utf-8";
    if (ext == "json") return kJsonContentType;
    if (ext == "svg") return "image/svg+xml";
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "webp") return "image/webp";
    if (ext == "gif") return "image/gif";
    if (ext == "bmp") return "image/bmp";
    if (ext == "ico") return "image/x-icon";
    if (ext == "woff2") return "font/woff2";
    if (ext == "woff") return "font/woff";
    if (ext == "ttf") return "font/ttf";
    if (ext == "wasm") return "application/wasm";
    return "application/octet-stream";
}

}  // namespace tavro
