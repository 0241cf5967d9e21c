# layer_headers(<layer> [PUBLIC <header>...] [PRIVATE <header>...])
#
# The build's rule for who may include what. Every layer lists each of its headers, relative to
# the CMakeLists.txt that calls this, as PUBLIC (other layers include it) or PRIVATE (only the
# layer itself and its tests do). From the lists it makes, in the build directory,
#
#   include/<layer>/public/<path>    a symbolic link to each public header
#   include/<layer>/private/<path>   a symbolic link to each header of the layer, public or private
#
# where <path> is the header's path in the source tree, so that "platform/dos/dos_services.h" is
# spelled the same everywhere, and two interface targets:
#
#   <layer>_headers            the public tree: the layer's library links it PUBLIC
#   <layer>_internal_headers   the private tree: the library links it PRIVATE, and so do the
#                              layer's own programs and the tests that reach into the layer
#
# No target exports the source tree itself, so a header that is not public cannot be reached
# from another layer: the include fails to compile. The links point into the source tree, so an
# edited header needs no new configure run.
#
# Every *.h in a directory that holds a listed header must be listed by one layer_headers call
# of the same CMakeLists.txt, in one list only: an unclassified header stops the configure run
# with the line to add. (The directories are globbed with CONFIGURE_DEPENDS, so a header added
# later is caught at the next build.) A public header that includes a private one of its own
# layer stops it too, since no other layer could compile it.
include_guard(GLOBAL)

set(LAYER_HEADERS_ROOT "${PROJECT_BINARY_DIR}/include")

# Makes <tree>/<path> a link to <source root>/<path> for each path, and removes any other file
# that an earlier configure run left there.
function(_layer_headers_make_tree tree)
  set(wanted)
  foreach(path IN LISTS ARGN)
    set(link "${tree}/${path}")
    list(APPEND wanted "${link}")
    get_filename_component(directory "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${directory}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${path}" "${link}" SYMBOLIC)
  endforeach()
  file(GLOB_RECURSE present LIST_DIRECTORIES false "${tree}/*")
  foreach(link IN LISTS present)
    if(NOT link IN_LIST wanted)
      file(REMOVE "${link}")
    endif()
  endforeach()
  file(MAKE_DIRECTORY "${tree}")
endfunction()

# The header that `#include "<name>"` in <header> means, when it is one of the project's: next to
# the including header first, then from the top of the source tree. Empty when neither exists.
function(_layer_headers_resolve header name out)
  get_filename_component(directory "${header}" DIRECTORY)
  set(resolved "")
  foreach(candidate "${directory}/${name}" "${PROJECT_SOURCE_DIR}/${name}")
    cmake_path(NORMAL_PATH candidate)
    if(EXISTS "${candidate}")
      set(resolved "${candidate}")
      break()
    endif()
  endforeach()
  set(${out} "${resolved}" PARENT_SCOPE)
endfunction()

function(layer_headers layer)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "PUBLIC;PRIVATE")
  set(call "layer_headers(${layer}) in ${CMAKE_CURRENT_LIST_FILE}")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${call}: unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(TARGET ${layer}_headers OR TARGET ${layer}_internal_headers)
    message(FATAL_ERROR "${call}: the layer ${layer} has its headers already")
  endif()

  set(public_paths)
  set(private_paths)
  set(public_files)
  set(private_files)
  set(directories)
  get_property(classified DIRECTORY PROPERTY LAYER_HEADERS_CLASSIFIED)
  foreach(kind PUBLIC PRIVATE)
    foreach(header IN LISTS ARG_${kind})
      set(file "${CMAKE_CURRENT_LIST_DIR}/${header}")
      cmake_path(NORMAL_PATH file)
      file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${file}")
      if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
        message(FATAL_ERROR "${call}: ${path} is listed but is no file")
      endif()
      if(file IN_LIST classified)
        message(FATAL_ERROR "${call}: ${path} is listed twice; a header belongs to one list")
      endif()
      list(APPEND classified "${file}")
      string(TOLOWER "${kind}" list_name)
      list(APPEND ${list_name}_paths "${path}")
      list(APPEND ${list_name}_files "${file}")
      get_filename_component(directory "${file}" DIRECTORY)
      list(APPEND directories "${directory}")
    endforeach()
  endforeach()

  # A public header must compile for any layer: none of the headers it includes may be private.
  foreach(header IN LISTS public_files)
    file(STRINGS "${header}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" name "${line}")
      _layer_headers_resolve("${header}" "${name}" included)
      if(included IN_LIST private_files)
        file(RELATIVE_PATH header_path "${PROJECT_SOURCE_DIR}" "${header}")
        file(RELATIVE_PATH included_path "${PROJECT_SOURCE_DIR}" "${included}")
        message(FATAL_ERROR "${call}: the public header ${header_path} includes the private "
                            "header ${included_path}; make that one PUBLIC too")
      endif()
    endforeach()
  endforeach()

  set(public_tree "${LAYER_HEADERS_ROOT}/${layer}/public")
  set(private_tree "${LAYER_HEADERS_ROOT}/${layer}/private")
  _layer_headers_make_tree("${public_tree}" ${public_paths})
  _layer_headers_make_tree("${private_tree}" ${public_paths} ${private_paths})

  add_library(${layer}_headers INTERFACE)
  target_include_directories(${layer}_headers INTERFACE "$<BUILD_INTERFACE:${public_tree}>")
  add_library(${layer}_internal_headers INTERFACE)
  target_include_directories(${layer}_internal_headers INTERFACE "$<BUILD_INTERFACE:${private_tree}>")
  # For the plug-in kit, which installs the plug-in headers, and for the test of the rule.
  set_target_properties(${layer}_headers PROPERTIES LAYER_PUBLIC_HEADERS "${public_paths}")
  set_property(GLOBAL APPEND PROPERTY LAYER_HEADERS_LAYERS ${layer})

  set_property(DIRECTORY PROPERTY LAYER_HEADERS_CLASSIFIED "${classified}")
  set_property(DIRECTORY APPEND PROPERTY LAYER_HEADERS_DIRECTORIES ${directories})
  set_property(DIRECTORY APPEND PROPERTY LAYER_HEADERS_LIST_FILES "${CMAKE_CURRENT_LIST_FILE}")
  get_property(check_scheduled DIRECTORY PROPERTY LAYER_HEADERS_CHECK_SCHEDULED)
  if(NOT check_scheduled)
    set_property(DIRECTORY PROPERTY LAYER_HEADERS_CHECK_SCHEDULED TRUE)
    cmake_language(DEFER CALL _layer_headers_check_directory)
  endif()
endfunction()

# Run at the end of each CMakeLists.txt that called layer_headers: every header beside a listed
# one is listed too.
function(_layer_headers_check_directory)
  get_property(classified DIRECTORY PROPERTY LAYER_HEADERS_CLASSIFIED)
  get_property(directories DIRECTORY PROPERTY LAYER_HEADERS_DIRECTORIES)
  get_property(list_files DIRECTORY PROPERTY LAYER_HEADERS_LIST_FILES)
  list(REMOVE_DUPLICATES directories)
  list(REMOVE_DUPLICATES list_files)
  set(unclassified)
  foreach(directory IN LISTS directories)
    file(GLOB headers CONFIGURE_DEPENDS "${directory}/*.h")
    foreach(header IN LISTS headers)
      if(NOT header IN_LIST classified)
        file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${header}")
        list(APPEND unclassified "${path}")
      endif()
    endforeach()
  endforeach()
  if(unclassified)
    list(JOIN unclassified "\n  " lines)
    list(JOIN list_files ", " calls)
    message(FATAL_ERROR "Headers that no layer_headers() call lists:\n  ${lines}\n"
      "Add each to the PUBLIC list of its layer's call (in ${calls}) if another layer "
      "includes it, else to the PRIVATE list.")
  endif()
endfunction()
