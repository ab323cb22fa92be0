# Turns ui/dist into one generated C++ file of byte arrays with a lookup table.
set(TAVRO_UI_DIST "${CMAKE_CURRENT_SOURCE_DIR}/ui/dist")
set(TAVRO_EMBED_OUT "${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_ui.cpp")
file(GLOB_RECURSE TAVRO_UI_FILES CONFIGURE_DEPENDS "${TAVRO_UI_DIST}/*")
add_custom_command(
  OUTPUT "${TAVRO_EMBED_OUT}"
  COMMAND ${CMAKE_COMMAND} -DDIST=${TAVRO_UI_DIST} -DOUT=${TAVRO_EMBED_OUT}
          -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_ui_generate.cmake"
  DEPENDS ${TAVRO_UI_FILES} "${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_ui_generate.cmake"
  COMMENT "Embedding front-end files")
add_library(tavro_embedded_ui STATIC "${TAVRO_EMBED_OUT}")
target_link_libraries(tavro_embedded_ui PUBLIC tavro_core)
