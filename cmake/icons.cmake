# The icon set: every PNG size rendered from the one SVG, and the 32 x 32 RGBA default window
# icon compiled into the core from the 32 px rendering (so the window, the tray and the
# installed icon show the same pixels).
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
set(TAVRO_ICON_NAME "com.nuvix.tavroplayer")
set(TAVRO_ICON_SVG "${CMAKE_CURRENT_SOURCE_DIR}/data/icons/${TAVRO_ICON_NAME}.svg")
set(TAVRO_ICON_SIZES 32 48 64 128 256 512)
set(TAVRO_ICON_DIR "${CMAKE_CURRENT_BINARY_DIR}/icons")
set(TAVRO_ICON_PNGS "")
foreach(size ${TAVRO_ICON_SIZES})
  set(png "${TAVRO_ICON_DIR}/${size}x${size}/${TAVRO_ICON_NAME}.png")
  add_custom_command(
    OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${TAVRO_ICON_DIR}/${size}x${size}"
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${TAVRO_ICON_SVG}
    DEPENDS "${TAVRO_ICON_SVG}"
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND TAVRO_ICON_PNGS "${png}")
endforeach()
add_custom_target(tavro_icons ALL DEPENDS ${TAVRO_ICON_PNGS})

set(TAVRO_WINDOW_ICON_PNG "${TAVRO_ICON_DIR}/32x32/${TAVRO_ICON_NAME}.png")
set(TAVRO_WINDOW_ICON_RGBA "${TAVRO_ICON_DIR}/window_icon.rgba")
set(TAVRO_WINDOW_ICON_OUT "${CMAKE_CURRENT_BINARY_DIR}/generated/default_window_icon.cpp")
add_custom_command(
  OUTPUT "${TAVRO_WINDOW_ICON_OUT}"
  COMMAND ${IMAGEMAGICK_CONVERT} ${TAVRO_WINDOW_ICON_PNG} -depth 8 RGBA:${TAVRO_WINDOW_ICON_RGBA}
  COMMAND ${CMAKE_COMMAND} -DIN=${TAVRO_WINDOW_ICON_RGBA} -DOUT=${TAVRO_WINDOW_ICON_OUT} -DSIZE=32
          -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/window_icon_generate.cmake"
  DEPENDS "${TAVRO_WINDOW_ICON_PNG}" "${CMAKE_CURRENT_SOURCE_DIR}/cmake/window_icon_generate.cmake"
  COMMENT "Compiling in the default window icon"
  VERBATIM)
target_sources(tavro_core PRIVATE "${TAVRO_WINDOW_ICON_OUT}")
