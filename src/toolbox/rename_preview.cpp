#include "toolbox/rename_preview.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <variant>

#include "base/paths.h"
#include "base/utf8.h"
#include "music/files/no_replace_move.h"
#include "music/files/path_join.h"
#include "music/tags/tag_pickers.h"
#include "music/tags/tag_reader.h"
#include "music/utils.h"
#include "support/icu/unicode_text.h"
#include "toolbox/rename_names.h"

namespace tavro {

namespace {

constexpr const char* kAlreadyNamed = "Already named correctly";
constexpr const char* kMissingTags = "Missing tags";
constexpr const char* kNoRulesMatched = "No rules matched or missing tags";
// Names that would hide, lose or fail to reach a song; the apply refuses them too.
constexpr const char* kHiddenName = "新文件名为空或以点号开头";
constexpr const char* kNameTooLong = "新文件名超过 255 字节";
constexpr const char* kNameTaken = "文件夹中已有同名文件";
constexpr const char* kNameShared = "与其他文件的新文件名相同";

struct Entry {
    std::string path;
    std::string name;
};

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The regular files among the root's own entries, links followed.
std::vector<Entry> walk_one_level(const std::string& root) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode)) {
        if (!S_ISREG(st.st_mode)) return {};
        return {{root, path_file_name_string(root)}};
    }
    std::vector<Entry> entries;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(root.c_str()));
    if (!dir) return entries;
    while (dirent* e = ::readdir(dir.get())) {
        std::string_view name = e->d_name;
        if (name == "." || name == ".." || !is_valid_utf8(name)) continue;
        std::string path = join_path(root, name);
        const bool regular =
            e->d_type == DT_REG ||
            ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) && is_regular_file(path));
        if (regular) entries.push_back({std::move(path), std::string(name)});
    }
    return entries;
}

const tags::Tag* primary_tag(const tags::FileTags& file) {
    const auto type = tags::primary_tag_type(file.file_type);
    for (const auto& tag : file.tags) {
        if (tag.type == type) return &tag;
    }
    return nullptr;
}

std::optional<std::string_view> item_text(const tags::Tag& tag, tags::ItemKey key) {
    const tags::TagItem* item = tag.first(key);
    if (!item || item->kind != tags::ValueKind::Text) return std::nullopt;
    return item->value;
}

// Year and track from the primary tag's own item texts (not from the platform's numbers, which
// would read "3/12" as 3 and "98" as a year).
void read_year_and_track(const tags::FileTags& file, TemplateValues& values) {
    const tags::Tag* tag = primary_tag(file);
    if (!tag) return;
    auto year = item_text(*tag, tags::ItemKey::Year);
    if (!year) year = item_text(*tag, tags::ItemKey::RecordingDate);
    if (year) values.year = year_from_text(*year);
    if (auto track = item_text(*tag, tags::ItemKey::TrackNumber)) {
        // An MP4 track is a number pair in the file, which the tag model writes as "n/total":
        // the track is its first number.
        if (tag->type == tags::TagType::MP4Ilst) track = track->substr(0, track->find('/'));
        values.track = track_from_text(*track);
    }
}

struct Named {
    std::string name;
};
struct Refused {
    const char* error;
};

// The tags step: the template over the file's tags.
std::variant<Named, Refused> name_from_tags(const Entry& entry, std::string_view ext,
                                            const std::string& template_text) {
    auto read = tags::read_tagged_file(entry.path, false);
    auto* file = std::get_if<tags::FileTags>(&read);
    if (!file) return Refused{kMissingTags};
    auto basic = tags::read_basic_tag_fields(*file);
    if (!basic.title || basic.title->empty()) return Refused{kMissingTags};
    TemplateValues values;
    values.title = std::move(*basic.title);
    values.artist = basic.artist.value_or("");
    values.album = basic.album.value_or("");
    read_year_and_track(*file, values);
    std::string name = expand_name_template(template_text, values);
    name.append(".").append(ext);
    if (name == entry.name) return Refused{kAlreadyNamed};
    return Named{std::move(name)};
}

// The rules step: the file's stem, cleaned.
std::optional<std::string> name_from_rules(const Entry& entry, const NameParts& parts,
                                           const RenameConfig& config, const RenameRules& rules) {
    std::string name =
        rules.apply(parts.stem, config.remove_track_prefix, config.remove_source_prefix);
    name.append(".").append(*parts.extension);
    if (name == entry.name) return std::nullopt;
    return name;
}

RenamePreviewItem skipped(Entry entry, const char* error) {
    std::string name = entry.name;
    return {std::move(entry.path), std::move(entry.name), std::move(name), "skipped", error};
}

RenamePreviewItem renamed(Entry entry, std::string new_name, const char* status) {
    return {std::move(entry.path), std::move(entry.name), std::move(new_name), status,
            std::nullopt};
}

RenamePreviewItem preview_one(Entry entry, const NameParts& parts, const RenameConfig& config,
                              const RenameRules& rules) {
    const std::string& mode = config.mode;
    const bool tags_first = mode == "tags" || mode == "auto";
    if (!tags_first && mode != "rules") return skipped(std::move(entry), kNoRulesMatched);
    if (tags_first) {
        auto named = name_from_tags(entry, *parts.extension, config.template_text);
        if (auto* n = std::get_if<Named>(&named)) {
            return renamed(std::move(entry), std::move(n->name), "tags");
        }
        if (mode == "tags") return skipped(std::move(entry), std::get<Refused>(named).error);
    }
    if (auto name = name_from_rules(entry, parts, config, rules)) {
        return renamed(std::move(entry), std::move(*name), "rules");
    }
    return skipped(std::move(entry), kNoRulesMatched);
}

bool exists_itself(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void skip(RenamePreviewItem& row, const char* error) {
    row.new_name = row.original_name;
    row.status = "skipped";
    row.error = error;
}

// A proposal that the apply could not carry out, or that would hide the song, is skipped: an
// empty or hidden name, one too long for a file name, one that another file of the folder
// has, and one that two files of this preview get.
void skip_unusable_names(std::vector<RenamePreviewItem>& rows) {
    for (auto& row : rows) {
        if (row.status == "skipped") continue;
        switch (file_name_fault(row.new_name)) {
            case NameFault::EmptyOrHidden:
                skip(row, kHiddenName);
                continue;
            case NameFault::TooLong:
                skip(row, kNameTooLong);
                continue;
            case NameFault::None:
                break;
        }
        // The path ends with the name, whether the root is the folder or the file itself.
        std::string target =
            row.original_path.substr(0, row.original_path.size() - row.original_name.size()) +
            row.new_name;
        if (exists_itself(target) && !names_source_itself(row.original_path, target)) {
            skip(row, kNameTaken);
        }
    }
    std::unordered_map<std::string, int> proposals;
    for (const auto& row : rows) {
        if (row.status != "skipped") ++proposals[row.new_name];
    }
    for (auto& row : rows) {
        if (row.status != "skipped" && proposals[row.new_name] > 1) skip(row, kNameShared);
    }
}

}  // namespace

std::vector<RenamePreviewItem> preview_rename(const std::string& root_path,
                                              const RenameConfig& config) {
    const RenameRules rules;
    std::vector<RenamePreviewItem> rows;
    for (auto& entry : walk_one_level(root_path)) {
        // The parts view the entry's name, which moves into the row only at the end.
        const std::string name = entry.name;
        const NameParts parts = split_file_name(name);
        if (!parts.extension || !is_supported_audio_extension(unicode_lower(*parts.extension))) {
            continue;
        }
        rows.push_back(preview_one(std::move(entry), parts, config, rules));
    }
    skip_unusable_names(rows);
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        const bool a_skipped = a.status == "skipped", b_skipped = b.status == "skipped";
        if (a_skipped != b_skipped) return b_skipped;
        return a.original_name < b.original_name;
    });
    return rows;
}

}  // namespace tavro
