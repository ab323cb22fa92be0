/*
 * Translates between the page's JSON dialog options and DialogRequest, and turns the chosen paths
 * into the page's answer. Decoding is strict about types but lenient about absence: a missing or
 * null option takes its default, while a wrong type throws. The save flag comes from the caller,
 * not from the JSON, and decides which fields are read, written and used for the answer.
 */
#include "platform/dialog_request.h"

#include <stdexcept>

namespace tavro {

namespace {

using json = nlohmann::ordered_json;

std::string string_option(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return {};
    if (!it->is_string()) throw std::invalid_argument(std::string(key) + " must be a string");
    return it->get<std::string>();
}

bool bool_option(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return false;
    if (!it->is_boolean()) throw std::invalid_argument(std::string(key) + " must be a boolean");
    return it->get<bool>();
}

}  // namespace

DialogRequest decode_dialog_request(const json& body, bool save) {
    DialogRequest r;
    r.save = save;
    r.title = string_option(body, "title");
    r.default_path = string_option(body, "defaultPath");
    // For a save dialog these two are not even looked at, so a mistyped value there raises no
    // error and both stay false.
    if (!save) {
        r.multiple = bool_option(body, "multiple");
        r.directory = bool_option(body, "directory");
    }
    auto it = body.find("filters");
    if (it != body.end() && !it->is_null()) {
        const char* bad = "filters must be a list of {name, extensions}";
        if (!it->is_array()) throw std::invalid_argument(bad);
        for (const auto& f : *it) {
            // The order of the tests matters: f is const, and indexing a const JSON object with a
            // missing key is undefined, so contains has to come before each lookup.
            if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
                !f.contains("extensions") || !f["extensions"].is_array())
                throw std::invalid_argument(bad);
            DialogFilter out{f["name"].get<std::string>(), {}};
            for (const auto& e : f["extensions"]) {
                if (!e.is_string() || e.get<std::string>().empty())
                    throw std::invalid_argument(bad);
                out.extensions.push_back(e.get<std::string>());
            }
            r.filters.push_back(std::move(out));
        }
    }
    return r;
}

json dialog_request_json(const DialogRequest& r) {
    json filters = json::array();
    for (const auto& f : r.filters)
        filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
    json j = {{"kind", r.save ? "save" : "open"},
              {"title", r.title},
              {"defaultPath", r.default_path},
              {"filters", filters}};
    if (!r.save) {
        j["multiple"] = r.multiple;
        j["directory"] = r.directory;
    }
    return j;
}

// The shape follows the request, not the number of paths: an open request with multiple gives a
// list even for one path, while the others give the first path as a plain string.
json dialog_answer(const DialogRequest& r, const std::vector<std::string>& chosen) {
    if (chosen.empty()) return nullptr;
    if (!r.save && r.multiple) return chosen;
    return chosen.front();
}

}  // namespace tavro
