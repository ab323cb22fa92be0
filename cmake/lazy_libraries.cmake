# Libraries the core opens itself at their first use (support/dl): it is compiled with their
# headers and told their sonames, but not linked with them, so a start that needs none of
# them does not load them. The package depends on them by name instead.
set(TAVRO_LAZY_SONAME_DEFINITIONS "")
set(TAVRO_LAZY_PACKAGES "")

function(tavro_lazy_library key name dirs)
  find_library(TAVRO_LAZY_${key}_FILE NAMES ${name} HINTS ${dirs} REQUIRED)
  execute_process(COMMAND objdump -p "${TAVRO_LAZY_${key}_FILE}" OUTPUT_VARIABLE dump
    COMMAND_ERROR_IS_FATAL ANY)
  if(NOT dump MATCHES "SONAME +([^\n ]+)")
    message(FATAL_ERROR "no soname in ${TAVRO_LAZY_${key}_FILE}")
  endif()
  set(soname "${CMAKE_MATCH_1}")
  list(APPEND TAVRO_LAZY_SONAME_DEFINITIONS "TAVRO_SONAME_${key}=\"${soname}\"")
  set(TAVRO_LAZY_SONAME_DEFINITIONS "${TAVRO_LAZY_SONAME_DEFINITIONS}" PARENT_SCOPE)
  # The package that holds the runtime file, as dpkg-shlibdeps would have named it.
  get_filename_component(dir "${TAVRO_LAZY_${key}_FILE}" DIRECTORY)
  execute_process(COMMAND dpkg-query -S "${dir}/${soname}" OUTPUT_VARIABLE owner
    RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND owner MATCHES "^([^:,]+)")
    list(APPEND TAVRO_LAZY_PACKAGES "${CMAKE_MATCH_1}")
    set(TAVRO_LAZY_PACKAGES "${TAVRO_LAZY_PACKAGES}" PARENT_SCOPE)
  endif()
endfunction()

tavro_lazy_library(AVUTIL avutil "${FFMPEG_LIBRARY_DIRS}")
tavro_lazy_library(AVCODEC avcodec "${FFMPEG_LIBRARY_DIRS}")
tavro_lazy_library(AVFORMAT avformat "${FFMPEG_LIBRARY_DIRS}")
tavro_lazy_library(SWRESAMPLE swresample "${FFMPEG_LIBRARY_DIRS}")
tavro_lazy_library(SDL2 SDL2-2.0 "${SDL2_LIBRARY_DIRS}")
tavro_lazy_library(VIPS vips "${VIPS_LIBRARY_DIRS}")

# Headers only: the include folders and other compile flags of these modules.
add_library(tavro_lazy_headers INTERFACE)
target_include_directories(tavro_lazy_headers SYSTEM INTERFACE
  ${FFMPEG_INCLUDE_DIRS} ${SDL2_INCLUDE_DIRS} ${VIPS_INCLUDE_DIRS})
target_compile_options(tavro_lazy_headers INTERFACE
  ${FFMPEG_CFLAGS_OTHER} ${SDL2_CFLAGS_OTHER} ${VIPS_CFLAGS_OTHER})
target_compile_definitions(tavro_lazy_headers INTERFACE ${TAVRO_LAZY_SONAME_DEFINITIONS})
