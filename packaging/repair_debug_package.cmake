# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS): puts right the
# debug-symbol package that CPack splits off, which this CMake release writes with two faults:
# its md5sums file names each file by the absolute path of CPack's staging directory, and it has
# no documentation directory, so neither copyright nor changelog. The package is unpacked with
# dpkg-deb, given a correct md5sums and the documentation directory as a link to the main
# package's (the package depends on exactly that version, as Debian's own debug packages do), and
# packed again in place.
find_program(DPKG_DEB NAMES dpkg-deb REQUIRED)
find_program(MD5SUM NAMES md5sum REQUIRED)

set(debug_packages)
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "\\.ddeb$")
    list(APPEND debug_packages "${file}")
  endif()
endforeach()
if(NOT debug_packages)
  file(GLOB debug_packages "${CPACK_PACKAGE_DIRECTORY}/*.ddeb")
endif()

foreach(package IN LISTS debug_packages)
  get_filename_component(name "${package}" NAME)
  string(REGEX REPLACE "_.*$" "" package_name "${name}")
  string(REGEX REPLACE "-dbgsym$" "" main_package "${package_name}")
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/repair/${package_name}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}/repair")
  execute_process(COMMAND ${DPKG_DEB} -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  file(MAKE_DIRECTORY "${tree}/usr/share/doc")
  file(CREATE_LINK "${main_package}" "${tree}/usr/share/doc/${package_name}" SYMBOLIC)

  file(GLOB_RECURSE contents LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/*")
  list(SORT contents)
  set(sums "")
  foreach(content IN LISTS contents)
    if(NOT IS_SYMLINK "${tree}/${content}")
      file(MD5 "${tree}/${content}" sum)
      string(APPEND sums "${sum}  ${content}\n")
    endif()
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")

  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz -b "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
  message(STATUS "Debug-symbol package put right: ${package}")
endforeach()
