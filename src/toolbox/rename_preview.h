#pragma once
// The rename preview: one proposed name for every audio file directly inside a folder, from
// the song's tags through a template, from clean-up rules, or from the tags with the rules to
// fall back on. Nothing on disk or in the library changes.
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "host/command_records.h"

namespace tavro {

struct RenamePreviewItem {
    std::string original_path;  // the root as passed, '/', the name
    std::string original_name;
    std::string new_name;              // equal to original_name on skipped rows
    std::string status;                // "tags", "rules" or "skipped"
    std::optional<std::string> error;  // why a row is skipped

    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("original_path", original_path)
            .field("original_name", original_name)
            .field("new_name", new_name)
            .field("status", status)
            .field("error", error)
            .end_object();
    }
};

// Looks at the folder's own entries only (a root that is a file is the one entry), in the
// order the listing gives them; entries that cannot be read, and names that are not UTF-8,
// are passed over. A proposed name that is empty or hidden, longer than 255 bytes, already in
// the folder, or proposed for two files makes a skipped row. Rows to rename come first, then
// the skipped ones, each group by original name in byte order. Never fails: a missing or
// unreadable root gives no rows.
std::vector<RenamePreviewItem> preview_rename(const std::string& root_path,
                                              const RenameConfig& config);

}  // namespace tavro
