# cmake -DRULE=<HostHeaders.cmake> -DPROBE_DIR=<dir> -DFILE=<name> -DHEADER=<header>
#       -DFORM=angle|quoted -DEXPECT=refused|allowed -P check_host_header_probe.cmake
#
# Writes PROBE_DIR/FILE, a unit that includes <string> and the project's dos_services.h (which
# the rule allows everywhere) and then HEADER, in angle brackets or quotes, and runs the rule's
# check on it alone, as the build runs it on the layer: refused must stop it, naming the file
# and that include; allowed must pass.
cmake_minimum_required(VERSION 3.25)

foreach(variable RULE PROBE_DIR FILE HEADER FORM EXPECT)
  if(NOT ${variable})
    message(FATAL_ERROR "check_host_header_probe.cmake: ${variable} is not set")
  endif()
endforeach()

if(FORM STREQUAL "angle")
  set(include "#include <${HEADER}>")
else()
  set(include "#include \"${HEADER}\"")
endif()
file(REMOVE_RECURSE "${PROBE_DIR}")
file(MAKE_DIRECTORY "${PROBE_DIR}")
set(unit "${PROBE_DIR}/${FILE}")
file(WRITE "${unit}" "#include <string>\n\n#include \"dos_services.h\"\n${include}\n")

execute_process(COMMAND ${CMAKE_COMMAND} "-DFILES=${unit}" -P "${RULE}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" pattern "${unit}: ${include}")
if(EXPECT STREQUAL "refused")
  if(result EQUAL 0)
    message(FATAL_ERROR "${FILE} with ${include} should be refused, but the check passed")
  elseif(NOT flat MATCHES "${pattern}")
    message(FATAL_ERROR "${FILE} with ${include}: the check failed, but without naming it:\n${output}")
  endif()
  message(STATUS "refuses ${include} in ${FILE}")
else()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FILE} with ${include} should be allowed, but:\n${output}")
  endif()
  message(STATUS "allows ${include} in ${FILE}")
endif()
