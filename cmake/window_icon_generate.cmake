# Turns the raw RGBA pixels of the default window icon (IN, SIZE x SIZE) into OUT.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR want "${SIZE} * ${SIZE} * 4 * 2")
if(NOT hexlen EQUAL want)
  message(FATAL_ERROR "${IN}: ${hexlen} hex digits, expected ${want} (${SIZE} x ${SIZE} RGBA)")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}.tmp" "// Generated from the icon set's SVG.\n#include \"host/window_icon.h\"\n"
  "namespace tavro {\nnamespace {\nconst unsigned char pixels[] = {${bytes}};\n}  // namespace\n"
  "WindowIcon default_window_icon() { return {${SIZE}, ${SIZE}, pixels}; }\n}  // namespace tavro\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
