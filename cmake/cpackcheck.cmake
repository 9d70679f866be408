# Read by cpack before each generator: the Debian packages come only from a
# build configured for them.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_CANTORIX_DEBIAN)
  message(FATAL_ERROR "The Debian packages are made from a build for Debian: "
                      "cmake -S . -B build-deb -DCANTORIX_DEBIAN=ON -DCANTORIX_TESTS=OFF, then cpack -G DEB there")
endif()
