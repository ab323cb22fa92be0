# What `cmake --install` puts in place (the prefix and DESTDIR decide where), and the Debian
# package that CPack builds from the same rules (scripts/package).
include(GNUInstallDirs)
set(TAVRO_MAINTAINER "tav <tav@nuvix.com>" CACHE STRING "The package's maintainer: name <address>")
# The day of this version's release, for the software centres and the package's changelog.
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

# Only the package carries what Debian's policy asks of it: the copyright, the changelog in
# Debian's form and the lintian override.
set(TAVRO_DEBIAN_DIR "${CMAKE_CURRENT_BINARY_DIR}/debian")
execute_process(COMMAND date -u -R -d "${TAVRO_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE TAVRO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/copyright" "${TAVRO_DEBIAN_DIR}/copyright" @ONLY)
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog.in" "${TAVRO_DEBIAN_DIR}/changelog" @ONLY)
add_custom_command(
  OUTPUT "${TAVRO_DEBIAN_DIR}/changelog.gz"
  COMMAND gzip -9 --no-name --force --keep "${TAVRO_DEBIAN_DIR}/changelog"
  DEPENDS "${TAVRO_DEBIAN_DIR}/changelog"
  VERBATIM)
add_custom_target(tavro_debian_changelog ALL DEPENDS "${TAVRO_DEBIAN_DIR}/changelog.gz")
install(FILES "${TAVRO_DEBIAN_DIR}/copyright" "${TAVRO_DEBIAN_DIR}/changelog.gz"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/tavro-player" COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/tavro-player.lintian-overrides"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME tavro-player
  COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavro-player)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "tav")
set(CPACK_PACKAGE_CONTACT "${TAVRO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "beautiful local music player")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tavro Player plays the music files on your own disks: a library of songs,"
  "artists, albums, folders and playlists, time-synced lyrics, a mini player,"
  "media keys and listening statistics.")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/package")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL player debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME tavro-player)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries the player opens at their first use are not among its links.
list(JOIN TAVRO_LAZY_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The page's texts are Chinese; file managers are opened through xdg-open where no
# FileManager1 service answers.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-zenhei, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
