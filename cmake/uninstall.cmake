# `cmake --build build --target uninstall`: removes every file that the last
# `cmake --install` of this build put in place, as its install_manifest.txt
# lists them (under DESTDIR when set), and the folders of the project's own
# that are left empty (include/cantorix, lib/cmake/cantorix, share/doc/cantorix).
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} not found (this build was not installed)")
endif()
file(STRINGS "${MANIFEST}" installed)
foreach(file ${installed})
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Uninstalling: ${path}")
    file(REMOVE "${path}")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  while(folder MATCHES "/cantorix(/|$)" AND IS_DIRECTORY "${folder}")
    file(GLOB left "${folder}/*")
    if(left)
      break()
    endif()
    file(REMOVE_RECURSE "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
