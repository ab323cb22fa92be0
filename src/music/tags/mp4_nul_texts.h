#pragma once
// TagLib ends an MP4 item's text at its first NUL, so a text that starts with NULs comes out
// empty. This reads such texts past the NULs from the items' own data atoms.
// TagLib's item-list walker takes a TagLib::File, while its MP4 headers, once MP4::File is
// declared, make it ask for that type instead; so this header names neither.
namespace TagLib {
class File;
namespace MP4 {
class Tag;
}
}  // namespace TagLib

namespace tavro::taglib {

// Gives every text item of `tag` (the MP4 file's own) that came out empty the values stored in
// its data atoms, NULs kept in front (readers trim them). Reads the item list again only then.
void mend_nul_led_items(TagLib::File& file, TagLib::MP4::Tag* tag);

}  // namespace tavro::taglib
