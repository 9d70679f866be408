# Installation: the programs, the two libraries (shared and static) with
# their headers (under include/cantorix/midi and include/cantorix/ringtone),
# a CMake package giving cantorix::midi and cantorix::ringtone, a pkg-config
# file for each library, the man pages and the documents; and the Debian
# packages made of them by `cpack -G DEB` (cmake/debian.cmake). Each file
# belongs to a component: programs (the programs, their pages and
# documents), midi_runtime and ringtone_runtime (the shared libraries) and
# development (headers, static libraries, CMake and pkg-config files).
include(CMakePackageConfigHelpers)

# A program installed elsewhere than the system's library folders finds the
# shared libraries beside it, in ../<libdir>.
list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" CANTORIX_SYSTEM_LIBDIR)
if(BUILD_SHARED_LIBS AND CANTORIX_SYSTEM_LIBDIR EQUAL -1)
  file(RELATIVE_PATH CANTORIX_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(cantorix ${CANTORIX_TOOLS} PROPERTIES INSTALL_RPATH "$ORIGIN/${CANTORIX_BIN_TO_LIB}")
endif()

install(TARGETS cantorix ${CANTORIX_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
foreach(library midi ringtone)
  install(TARGETS ${library}_shared EXPORT cantorixTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${library}_runtime NAMELINK_COMPONENT development)
endforeach()
install(TARGETS midi_static ringtone_static midi ringtone EXPORT cantorixTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
# The MIDI library's public headers: what a user includes. Its own
# (midiassert.h, midiformat.h, midisysex.h, miditiming.h) stay in the tree.
# Every ringtone header is public.
set(MIDI_PUBLIC_HEADERS midiexport.h midifile.h midireader.h midihandlerlist.h midiwriter.h midicopier.h midimerger.h
  midinames.h)
list(TRANSFORM MIDI_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/midi/)
file(GLOB RINGTONE_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/ringtone/*.h)
# A public header's declarations are exported from the shared libraries only
# between CANTORIX_EXPORT_BEGIN and CANTORIX_EXPORT_END (midi/midiexport.h).
foreach(header ${MIDI_PUBLIC_HEADERS} ${RINGTONE_PUBLIC_HEADERS})
  file(STRINGS ${header} exported REGEX "^CANTORIX_EXPORT_BEGIN$")
  if(NOT exported AND NOT header MATCHES "/midiexport.h$")
    message(FATAL_ERROR "${header}: a public header, whose declarations need CANTORIX_EXPORT_BEGIN after its "
                        "includes and CANTORIX_EXPORT_END before its #endif (midi/midiexport.h)")
  endif()
endforeach()
install(FILES ${MIDI_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/cantorix/midi COMPONENT development)
install(FILES ${RINGTONE_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/cantorix/ringtone
  COMPONENT development)

install(EXPORT cantorixTargets NAMESPACE cantorix:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/cantorix
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/cantorixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cantorixConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/cantorix)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cantorixConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cantorixConfig.cmake ${PROJECT_BINARY_DIR}/cantorixConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/cantorix COMPONENT development)

# The pkg-config file finds the prefix from its own place (pcfiledir), so
# that it stays right when the tree is installed with `--prefix` elsewhere or
# packaged under /usr. Directories given as absolute paths stay as given.
set(PC_PREFIX "\${pcfiledir}")
if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  file(RELATIVE_PATH PC_UP "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
  string(REGEX REPLACE "/$" "" PC_UP "${PC_UP}")
  string(APPEND PC_PREFIX "/${PC_UP}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# One file per library, as with the CMake targets: cantorix for the MIDI
# library, cantorix-ringtone for the ringtone library, which requires it.
function(cantorix_pkgconfig PC_NAME PC_LIBRARY PC_REQUIRES PC_DESCRIPTION)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/cantorix.pc.in ${PROJECT_BINARY_DIR}/${PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${PC_NAME}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endfunction()
cantorix_pkgconfig(cantorix cantorix-midi ""
  "Read and write Standard MIDI Files (the library of the cantorix ringtone converter)")
cantorix_pkgconfig(cantorix-ringtone cantorix-ringtone cantorix
  "Turn the melody of a MIDI file into a ringtone (the converter of cantorix)")

# Debian's documents and pages are compressed at build time with gzip -9n
# (no file name or time stamp inside, so that the packages are reproducible).
function(cantorix_gzip source destination component name)
  set(gzipped ${PROJECT_BINARY_DIR}/gzip/${destination}/${name}.gz)
  get_filename_component(folder ${gzipped} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  add_custom_command(OUTPUT ${gzipped} COMMAND sh -c "gzip -9n -c \"$0\" >\"$1\"" ${source} ${gzipped}
    DEPENDS ${source} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY CANTORIX_GZIPPED ${gzipped})
  install(FILES ${gzipped} DESTINATION ${destination} COMPONENT ${component})
endfunction()

# Every page in man/ whose program this build makes is installed, so that a
# new program's page comes along and the page of a tool left out
# (cantorix-rtttl2wav without libsndfile) stays behind.
file(GLOB CANTORIX_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
foreach(page ${CANTORIX_MAN_PAGES})
  get_filename_component(name ${page} NAME_WE)
  if(TARGET ${name})
    if(CANTORIX_DEBIAN)
      cantorix_gzip(${page} ${CMAKE_INSTALL_MANDIR}/man1 programs ${name}.1)
    else()
      install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
    endif()
  endif()
endforeach()
# The bash completion, under each program's name in the folder where
# bash-completion looks for a command's completion (its completionsdir for
# /usr, and for /usr/local through XDG_DATA_DIRS).
foreach(program cantorix ${CANTORIX_TOOLS})
  install(FILES ${PROJECT_SOURCE_DIR}/completion/cantorix DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME ${program} COMPONENT programs)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/usage.md ${PROJECT_SOURCE_DIR}/docs/tools.md
  ${PROJECT_SOURCE_DIR}/docs/library.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT programs)
# Debian names the changes of the upstream versions changelog.gz.
if(CANTORIX_DEBIAN)
  cantorix_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_INSTALL_DOCDIR} programs changelog)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
endif()

# The licence as Debian's machine-readable copyright file, its holder and text
# taken from LICENSE: the text indented by one blank, an empty line as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE CANTORIX_LICENSE_TEXT)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" CANTORIX_COPYRIGHT "${CANTORIX_LICENSE_TEXT}")
set(CANTORIX_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright [^\n]*\n\n" "" CANTORIX_LICENSE_TEXT "${CANTORIX_LICENSE_TEXT}")
string(STRIP "${CANTORIX_LICENSE_TEXT}" CANTORIX_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" CANTORIX_LICENSE_TEXT "${CANTORIX_LICENSE_TEXT}")
string(REPLACE "\n" "\n " CANTORIX_LICENSE_TEXT " ${CANTORIX_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)

# `uninstall` removes what the last `cmake --install` put in place (only in
# this project's own build, where no including project has the name).
if(NOT TARGET uninstall)
  add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
    -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake VERBATIM)
endif()

# The Debian packages, only for this project's native build (not when it is
# taken in with add_subdirectory, where CPack belongs to the including
# project, nor for the browser): cmake/debian.cmake.
if(NOT CANTORIX_TOP_LEVEL OR EMSCRIPTEN)
  return()
endif()
include(${PROJECT_SOURCE_DIR}/cmake/debian.cmake)
# `cpack --config CPackSourceConfig.cmake` packs the sources, without the
# repository, build trees and downloaded node modules (the patterns are read
# twice, hence the doubled escapes).
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git(/|$)" "/\\\\.cache/" "/build[^/]*/" "/node_modules/")
include(CPack)
