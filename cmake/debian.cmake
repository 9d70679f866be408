# The Debian packages, `cpack -G DEB` in a build configured with
# -DCANTORIX_DEBIAN=ON, one package per install component:
#   cantorix               programs: the programs, their pages, the documents
#   libcantorix-midi1      midi_runtime: libcantorix-midi.so.1
#   libcantorix-ringtone1  ringtone_runtime: libcantorix-ringtone.so.1
#   libcantorix-dev        development: headers, static libraries, the .so
#                          links, the CMake package and the pkg-config files
# Debian's policy puts a shared library into a package named after its soname
# (lintian's package-name-doesnt-match-sonames), hence a package for each
# library beside the programs'. Every package has its copyright file and
# changelog.Debian.gz; the pages are compressed with gzip -9n.
# The default names no one who could be written to (the .invalid domain):
# whoever builds packages to hand out sets -DCANTORIX_MAINTAINER="Name <address>".
set(CANTORIX_MAINTAINER "the cantorix developers <maintainers@cantorix.invalid>" CACHE STRING
  "The Maintainer of the Debian packages, \"Name <address>\"")
set(CANTORIX_DEBIAN_REVISION 1 CACHE STRING "The Debian revision of the packages' version")

set(CANTORIX_DEBIAN_PACKAGES cantorix libcantorix-midi1 libcantorix-ringtone1 libcantorix-dev)
set(CANTORIX_DEBIAN_COMPONENTS programs midi_runtime ringtone_runtime development)
set(CANTORIX_DEBIAN_SECTIONS sound libs libs libdevel)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
  "MIDI to ringtone converter and MIDI tools
cantorix turns the melody of a Standard MIDI File into a ringtone (RTTTL,
iMelody, Flipper Music Format or an Arduino sketch). Companion programs list,
dump, copy and flatten MIDI files, check a ringtone and turn it back into a
MIDI file or a sound file.")
set(CPACK_COMPONENT_MIDI_RUNTIME_DESCRIPTION
  "MIDI file library of cantorix
The library reads Standard MIDI Files as a stream of events to handlers,
writes them, copies them through a channel table and merges their tracks in
time order.
.
This package holds the shared library.")
set(CPACK_COMPONENT_RINGTONE_RUNTIME_DESCRIPTION
  "ringtone library of cantorix
The library finds the melody of a MIDI file and writes it as a ringtone
(RTTTL, iMelody, Flipper Music Format, an Arduino sketch), and reads those
formats back.
.
This package holds the shared library.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "MIDI file and ringtone libraries of cantorix (development files)
The MIDI library reads, writes, copies and merges Standard MIDI Files; the
ringtone library finds the melody of a MIDI file and writes it as a ringtone.
.
This package holds the headers, the static libraries, the CMake package
(find_package(cantorix)) and the pkg-config files (cantorix,
cantorix-ringtone).")
set(CPACK_COMPONENT_PROGRAMS_DEPENDS midi_runtime ringtone_runtime)
set(CPACK_COMPONENT_RINGTONE_RUNTIME_DEPENDS midi_runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS midi_runtime ringtone_runtime)

set(CPACK_PACKAGE_NAME cantorix)
set(CPACK_PACKAGE_VENDOR "the cantorix developers")
set(CPACK_PACKAGE_CONTACT "${CANTORIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CANTORIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CANTORIX_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SOURCE cantorix)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${CANTORIX_DEBIAN_COMPONENTS})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Each library's package tells what its library's users depend on (shlibs).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The other dependencies come from the libraries the programs link, by
# dpkg-shlibdeps, which finds this build's libraries here (their packages are
# named by the component dependencies above); without it they are named here.
find_program(CANTORIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CANTORIX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  if(TARGET cantorix-rtttl2wav)
    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, libsndfile1")
  endif()
endif()
# A package of the default build would hold static programs and /usr/local's
# paths: the packages are made from a build for Debian only.
set(CPACK_CANTORIX_DEBIAN ${CANTORIX_DEBIAN})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpackcheck.cmake)

string(TIMESTAMP CANTORIX_DEBIAN_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(CPACK_DEBIAN_PACKAGE_VERSION_FULL "${PROJECT_VERSION}-${CANTORIX_DEBIAN_REVISION}")
foreach(package component section IN ZIP_LISTS CANTORIX_DEBIAN_PACKAGES CANTORIX_DEBIAN_COMPONENTS
        CANTORIX_DEBIAN_SECTIONS)
  string(TOUPPER ${component} COMPONENT)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_SECTION ${section})
  if(NOT CANTORIX_DEBIAN)
    continue()
  endif()
  # The copyright file (the programs' one is installed for every build) and
  # the changelog, in the package's own documents folder.
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  if(NOT package STREQUAL cantorix)
    install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${docdir} COMPONENT ${component})
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/${package}/changelog.Debian
    @ONLY)
  cantorix_gzip(${PROJECT_BINARY_DIR}/debian/${package}/changelog.Debian ${docdir} ${component} changelog.Debian)
  # Made outside Debian's archive, the packages have no bug of an intent to
  # package for their first changelog entry to close.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    COMPONENT ${component} RENAME ${package})
endforeach()
# CPack gives a library's package maintainer scripts that run ldconfig;
# Debian's way is the ldconfig trigger (cmake/debian/retrigger.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/retrigger.cmake)
get_property(CANTORIX_GZIPPED GLOBAL PROPERTY CANTORIX_GZIPPED)
if(CANTORIX_GZIPPED)
  add_custom_target(cantorix_gzipped ALL DEPENDS ${CANTORIX_GZIPPED})
endif()

# Stripped as Debian strips: the symbols, and the .comment and .note sections
# the compiler and the C library's start files leave (lintian's
# binary-has-unneeded-section).
if(CANTORIX_DEBIAN AND CMAKE_STRIP)
  file(WRITE ${PROJECT_BINARY_DIR}/debian/tmp/strip
    "#!/bin/sh\nexec \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note \"$@\"\n")
  file(COPY ${PROJECT_BINARY_DIR}/debian/tmp/strip DESTINATION ${PROJECT_BINARY_DIR}/debian
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_STRIP ${PROJECT_BINARY_DIR}/debian/strip)
endif()
