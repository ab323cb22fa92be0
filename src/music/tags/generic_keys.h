#pragma once
// Native field names to generic keys, per tag type (ASCII case ignored).
#include <string_view>

#include "music/tags/file_tags.h"

namespace tavro::tags {

ItemKey generic_key_for(TagType type, std::string_view native_name);

// An item under the generic key of `native_name`, or a custom key holding that name.
TagItem make_item(TagType type, std::string_view native_name, std::string value,
                  ValueKind kind = ValueKind::Text);

}  // namespace tavro::tags
