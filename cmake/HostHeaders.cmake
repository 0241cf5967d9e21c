# host_headers_only_in_posix_files(<target> [HEADERS <header>...])
#
# The build's rule for where a layer may call the host: only its `_posix` files (a source or
# header whose name, without the extension, ends in `_posix`) include POSIX or any other system
# headers. Every other source of <target> and every header listed may include only the C++
# standard library's headers (<string>, <cerrno>, <ctime>, ...; not their C names such as
# <time.h>) and the project's own in quotes, and of those no `_posix` header. A file that
# breaks the rule stops the configure run, and, since a source is edited without a new
# configure run, the build of <target> as well (a check that runs again when a file changes),
# with the file, the line and the include named. Without HEADERS, the headers are those that
# the layer_headers() calls of the same CMakeLists.txt list (cmake/LayerHeaders.cmake).
#
# The same file, run as a script (cmake -DFILES=<file;...> -P HostHeaders.cmake), checks the
# files given: the build's check, and the probes of tests/layers that prove the rule.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
include_guard(GLOBAL)

set(_HOST_HEADERS_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# The headers of the C++ standard library (C++20, and the <cxxx> forms of the C library).
set(_HOST_HEADERS_STANDARD
  algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
  condition_variable coroutine deque exception execution expected filesystem format forward_list
  fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
  limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
  random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
  sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread
  tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant
  vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype)

# Appends to the variable named by out one line for each include of file that the rule forbids.
function(_host_headers_check_file file out)
  get_filename_component(stem "${file}" NAME_WE)
  if(stem MATCHES "_posix$")
    return()
  endif()
  set(found ${${out}})
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^#[ \t]*include[ \t]*<([^>]*)>")
      set(name "${CMAKE_MATCH_1}")
      if(NOT name IN_LIST _HOST_HEADERS_STANDARD)
        list(APPEND found "${file}: ${line} (a host header: only a _posix file may include it)")
      endif()
    elseif(line MATCHES "^#[ \t]*include[ \t]*\"([^\"]*)\"")
      get_filename_component(included "${CMAKE_MATCH_1}" NAME_WE)
      if(included MATCHES "_posix$")
        list(APPEND found "${file}: ${line} (a _posix header: only a _posix file may include it)")
      endif()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Stops with every forbidden include of files listed.
function(_host_headers_check files)
  set(found)
  foreach(file IN LISTS files)
    _host_headers_check_file("${file}" found)
  endforeach()
  if(found)
    list(JOIN found "\n  " text)
    message(FATAL_ERROR "Host calls outside the _posix files:\n  ${text}\n"
      "Move the host call into a _posix file behind the layer's host interface "
      "(platform/dos/dos_host_files.h for the DOS layer).")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  _host_headers_check("${FILES}")
  if(STAMP)
    file(TOUCH "${STAMP}")
  endif()
  return()
endif()

function(host_headers_only_in_posix_files target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "HEADERS")
  if(NOT ARG_HEADERS)
    get_property(ARG_HEADERS DIRECTORY PROPERTY LAYER_HEADERS_CLASSIFIED)
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files)
  foreach(file IN LISTS sources ARG_HEADERS)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${source_dir}" NORMALIZE)
    list(APPEND files "${file}")
  endforeach()
  _host_headers_check("${files}")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_host_headers.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} "-DFILES=${files}" "-DSTAMP=${stamp}" -P "${_HOST_HEADERS_SCRIPT}"
    DEPENDS ${files} "${_HOST_HEADERS_SCRIPT}"
    COMMENT "Checking that only the _posix files of ${target} include host headers"
    VERBATIM)
  add_custom_target(${target}_host_headers DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_host_headers)
endfunction()
