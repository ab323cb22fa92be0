/*
 * Restores texts that came out empty because they start with NULs. mend_nul_led_items first looks
 * through the parsed tag and stops there if no item has an empty string. Otherwise it walks the
 * file's item list, has read_item parse each atom's raw bytes, and replaces the items that still
 * have an empty string. The tag changes in memory; nothing here saves it.
 */
#include "music/tags/mp4_nul_texts.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <taglib/mp4atom.h>
#include <taglib/mp4tag.h>

namespace tavro::taglib {

namespace {

constexpr std::uint32_t kUtf8Data = 1;

std::uint32_t be32(std::string_view b, std::size_t at) {
    const auto* u = reinterpret_cast<const unsigned char*>(b.data() + at);
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}

bool has_empty_text(const TagLib::MP4::Item& item) {
    for (const auto& s : item.toStringList()) {
        if (s.isEmpty()) return true;
    }
    return false;
}

TagLib::String text_of(std::string_view payload) {
    TagLib::String out;
    // Leading NULs are added one by one, since converting the payload whole would stop at the
    // first: two NULs and "la" give a four-character text.
    while (!payload.empty() && payload.front() == '\0') {
        out += '\0';
        payload.remove_prefix(1);
    }
    out += TagLib::String(TagLib::ByteVector(payload.data(), static_cast<unsigned>(payload.size())),
                          TagLib::String::UTF8);
    return out;
}

// The key TagLib gives an item atom ("----:mean:name" for a free-form one), and its UTF-8
// values; none when the atom holds anything else.
bool read_item(std::string_view atom, std::string& key, TagLib::StringList& values) {
    if (atom.size() < 8) return false;
    std::string mean, name;
    key.assign(atom.substr(4, 4));
    bool texts = false;
    for (std::size_t at = 8; at + 8 <= atom.size();) {
        const std::uint32_t size = be32(atom, at);
        // A size of 0 would stall the walk, and one past the atom's end would read outside it;
        // either drops the item.
        if (size < 8 || at + size > atom.size()) return false;
        std::string_view kind = atom.substr(at + 4, 4);
        std::string_view body = atom.substr(at + 8, size - 8);
        if ((kind == "mean" || kind == "name") && body.size() >= 4) {
            (kind == "mean" ? mean : name).assign(body.substr(4));
        } else if (kind == "data" && body.size() >= 8) {
            // One value of another type rejects the whole item, so a list is not half replaced.
            if ((be32(body, 0) & 0xFFFFFF) != kUtf8Data) return false;
            values.append(text_of(body.substr(8)));
            texts = true;
        }
        at += size;
    }
    if (key == "----") key += ":" + mean + ":" + name;
    return texts;
}

}  // namespace

void mend_nul_led_items(TagLib::File& file, TagLib::MP4::Tag* tag) {
    if (!tag) return;
    bool any = false;
    for (const auto& [key, item] : tag->itemMap()) any = any || has_empty_text(item);
    if (!any) return;
    TagLib::MP4::Atoms atoms(&file);
    TagLib::MP4::Atom* ilst = atoms.find("moov", "udta", "meta", "ilst");
    if (!ilst) return;
    for (const TagLib::MP4::Atom* child : ilst->children) {
        // The block includes the atom's own header, which is why read_item starts its walk at byte
        // 8.
        file.seek(child->offset);
        const TagLib::ByteVector bytes = file.readBlock(static_cast<unsigned long>(child->length));
        std::string key;
        TagLib::StringList values;
        if (!read_item(std::string_view(bytes.data(), bytes.size()), key, values)) continue;
        const TagLib::String name(key, TagLib::String::Latin1);
        if (!tag->contains(name) || !has_empty_text(tag->item(name))) continue;
        tag->setItem(name, TagLib::MP4::Item(values));
    }
}

}  // namespace tavro::taglib
