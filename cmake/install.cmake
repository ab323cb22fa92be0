# What `cmake --install` puts in place (the prefix and DESTDIR decide where).
include(GNUInstallDirs)
# The day of this version's release, for the software centres.
set(TAVRO_RELEASE_DATE "2026-12-16")

install(TARGETS tavro-player RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT player)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/data/${TAVRO_ICON_NAME}.desktop"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT player)
foreach(size ${TAVRO_ICON_SIZES})
  install(FILES "${TAVRO_ICON_DIR}/${size}x${size}/${TAVRO_ICON_NAME}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" COMPONENT player)
endforeach()
install(FILES "${TAVRO_ICON_SVG}"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" COMPONENT player)
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/data/${TAVRO_ICON_NAME}.metainfo.xml.in"
  "${CMAKE_CURRENT_BINARY_DIR}/${TAVRO_ICON_NAME}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${TAVRO_ICON_NAME}.metainfo.xml"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT player)
