/*
 * Chooses one value per field from a file that may carry several tags. ordered_tags sets the
 * precedence, and walk offers the tags in that order to the field readers, which fill only what is
 * still empty, so one result may combine several tags. Text goes through clean_tag_text, and a
 * value that is empty after it counts as absent. read_embedded_lyrics uses the same order but
 * makes three passes over the tags, each with a looser idea of where lyrics may be.
 */
#include "music/tags/tag_pickers.h"

#include <algorithm>
#include <cstdint>

#include "music/tags/tag_text.h"
#include "support/icu/unicode_text.h"

namespace tavro::tags {

namespace {

bool iequals_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

// Compares addresses, not contents: two tags with equal items are still two entries.
bool contains(const std::vector<const Tag*>& list, const Tag* t) {
    return std::find(list.begin(), list.end(), t) != list.end();
}

const Tag* first_of_type(const FileTags& file, TagType type) {
    for (const auto& t : file.tags) {
        if (t.type == type) return &t;
    }
    return nullptr;
}

// Walks the tags in lookup order until `done` says every field has a value.
template <class Fill, class Done>
void walk(const FileTags& file, Fill fill, Done done) {
    for (const Tag* tag : ordered_tags(file)) {
        fill(*tag);
        if (done()) return;
    }
}

// Gives nothing for a value such as "3/12"; the caller then falls back to the plain text.
std::optional<std::string> numeric_number(const Tag& tag, ItemKey key) {
    const TagItem* item = tag.first(key);
    if (!item || !item->is_textual()) return std::nullopt;
    return numeric_text(item->value);
}

std::optional<std::string> comment_of(const Tag& tag) {
    if (const TagItem* c = tag.first(ItemKey::Comment); c && c->kind == ValueKind::Text) {
        std::string text = clean_tag_text(c->value);
        if (!text.empty()) return text;
    }
    // Second try over the items in tag order, so a later comment can still serve when the first
    // one is empty or not plain text. Custom keys are compared in upper case.
    for (const auto& item : tag.items) {
        if (!item.is_textual()) continue;
        bool key_fits = item.key == ItemKey::Comment || item.key == ItemKey::Description;
        if (!key_fits && item.key == ItemKey::Custom) {
            std::string up = item.custom_key;
            for (auto& ch : up) {
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            }
            key_fits = up == "DESCRIPTION" || up == "COMMENTS" || up == "COMMENT";
        }
        if (!key_fits) continue;
        std::string text = clean_tag_text(item.value);
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

EmbeddedLyrics lyrics_from(const Tag& tag, const TagItem& item, std::string text) {
    // The order follows the members of EmbeddedLyrics. custom_key and description are both
    // strings, so swapping them would still compile.
    return {std::move(text), item.key, item.custom_key, item.description, tag.type};
}

}  // namespace

std::optional<std::string> numeric_text(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so n stays far below the 64-bit limit however long the text is.
        // 4294967295 passes; 4294967296 is refused at its tenth digit.
        if (n > UINT32_MAX) return std::nullopt;
    }
    return std::to_string(n);
}

// The pointers lead into file.tags, so they hold only while `file` lives and its tags are not
// added to or removed.
std::vector<const Tag*> ordered_tags(const FileTags& file) {
    std::vector<const Tag*> out;
    auto add = [&](const Tag* t) {
        // Skips a type the file lacks and a tag already listed, as when the primary type is ID3v2
        // itself.
        if (t && !contains(out, t)) out.push_back(t);
    };
    add(first_of_type(file, TagType::ID3v2));
    add(first_of_type(file, primary_tag_type(file.file_type)));
    add(first_of_type(file, TagType::RiffInfo));
    // Only the first tag of a type is moved forward. With RiffInfo A, ID3v2 B and ID3v2 C in the
    // file and RiffInfo as the primary type, the order is B, A, C.
    for (const auto& t : file.tags) add(&t);
    return out;
}

// The order of `keys` is their priority, and only the first item of each key is tried. Custom
// names come after all the keys and match without regard to ASCII case.
std::optional<std::string> find_tag_text(const Tag& tag, std::initializer_list<ItemKey> keys,
                                         std::initializer_list<std::string_view> custom_names) {
    for (ItemKey key : keys) {
        const TagItem* item = tag.first(key);
        if (!item || item->kind != ValueKind::Text) continue;
        std::string text = clean_tag_text(item->value);
        if (!text.empty()) return text;
    }
    if (custom_names.size() == 0) return std::nullopt;
    // Items are the outer loop, so among custom items the order in the tag decides, not the order
    // of `custom_names`.
    for (const auto& item : tag.items) {
        if (item.key != ItemKey::Custom) continue;
        for (auto name : custom_names) {
            if (!iequals_ascii(item.custom_key, name)) continue;
            if (item.is_textual()) {
                std::string text = clean_tag_text(item.value);
                if (!text.empty()) return text;
            }
            // The item has matched a name but gave no text; the other names need no try, and the
            // search goes on with the next item.
            break;
        }
    }
    return std::nullopt;
}

BasicTagFields read_basic_tag_fields(const FileTags& file) {
    BasicTagFields f;
    walk(
        file,
        [&](const Tag& t) {
            using K = ItemKey;
            if (!f.title) f.title = find_tag_text(t, {K::TrackTitle}, {"TITLE", "INAM"});
            // The substitute keys are tried within one tag before the next tag is seen, so an
            // earlier tag's composer wins over a later tag's track artist.
            if (!f.artist) {
                f.artist =
                    find_tag_text(t, {K::TrackArtist, K::AlbumArtist, K::Performer, K::Composer},
                                  {"ARTIST", "IART", "AUTHOR"});
            }
            if (!f.album)
                f.album =
                    find_tag_text(t, {K::AlbumTitle, K::OriginalAlbumTitle}, {"ALBUM", "IPRD"});
            if (!f.album_artist) {
                f.album_artist = find_tag_text(t, {K::AlbumArtist, K::TrackArtist, K::Performer},
                                               {"ALBUMARTIST", "ALBUM ARTIST", "TPE2", "IART"});
            }
        },
        [&] { return f.title && f.artist && f.album && f.album_artist; });
    return f;
}

DetailTagFields read_detail_tag_fields(const FileTags& file) {
    DetailTagFields f;
    walk(
        file,
        [&](const Tag& t) {
            using K = ItemKey;
            if (!f.genre) f.genre = find_tag_text(t, {K::Genre}, {"GENRE", "TCON", "IGNR"});
            if (!f.year) {
                f.year =
                    find_tag_text(t, {K::RecordingDate}, {"DATE", "YEAR", "TYER", "TDRC", "ICRD"});
            }
            if (!f.track_number) {
                // The numeric form comes first, so "07" is given as "7". A value that is not a
                // plain number, such as "3/12", is then taken as it stands.
                f.track_number = numeric_number(t, K::TrackNumber);
                if (!f.track_number) {
                    f.track_number = find_tag_text(
                        t, {K::TrackNumber}, {"TRACKNUMBER", "TRCK", "TRACK", "ITRK", "IPRT"});
                }
            }
            if (!f.disc_number) {
                f.disc_number = numeric_number(t, K::DiscNumber);
                if (!f.disc_number) {
                    f.disc_number =
                        find_tag_text(t, {K::DiscNumber}, {"DISCNUMBER", "DISC", "DISK", "TPOS"});
                }
            }
            if (!f.comment) f.comment = comment_of(t);
        },
        [&] { return f.genre && f.year && f.track_number && f.disc_number && f.comment; });
    return f;
}

std::optional<EmbeddedLyrics> read_embedded_lyrics(const FileTags& file) {
    const auto tags = ordered_tags(file);
    // Items stored under the lyrics key are taken whatever their text looks like. All tags are
    // searched for one before any comment is considered, so lyrics in the last tag win over a
    // comment in the first.
    for (const Tag* t : tags) {
        const TagItem* item = t->first(ItemKey::Lyrics);
        if (!item || item->kind != ValueKind::Text) continue;
        std::string text = clean_tag_text(item->value);
        if (!text.empty()) return EmbeddedLyrics{std::move(text), ItemKey::Lyrics, {}, {}, t->type};
    }
    for (const Tag* t : tags) {
        for (const auto& item : t->items) {
            if (!item.is_textual()) continue;
            // A fitting key or description is only a hint, so the text must also look like lyrics:
            // a one-line comment without a timestamp is passed over.
            bool candidate = item.key == ItemKey::Comment || item.key == ItemKey::Description ||
                             (item.key == ItemKey::Custom && is_lyrics_item_key(item.custom_key)) ||
                             description_mentions_lyrics(item.description);
            if (!candidate) continue;
            std::string text = clean_tag_text(item.value);
            if (!text.empty() && looks_like_lyrics_text(text))
                return lyrics_from(*t, item, std::move(text));
        }
    }
    // Last resort: any textual item, whatever its key, but only with an LRC timestamp. Two or more
    // lines are not enough here, as a long description has them too.
    for (const Tag* t : tags) {
        for (const auto& item : t->items) {
            if (!item.is_textual()) continue;
            std::string text = clean_tag_text(item.value);
            if (!text.empty() && has_lrc_timestamp(text))
                return lyrics_from(*t, item, std::move(text));
        }
    }
    return std::nullopt;
}

}  // namespace tavro::tags
