# Compiles log_calls.cpp with LOG_CALL=${CASE} and expects it to compile (EXPECT empty) or to
# fail with a first error that stands at the author's call (the line after "LOG_CALL == CASE"
# in the source) and names the fault EXPECT with, given POSITION, the argument's position:
#   log_calls.cpp:19:12: error: 'HostLogFormat<int>{((const char*)"[%s] removed"),
#   (& host_log_check::HostLogArgument<1>::IsNotAText)}' is not a constant expression
# Clang puts its first error at the call too, but names no fault: there only the place is
# checked.
#   cmake -DCOMPILER=... -DINCLUDE=... -DSOURCE=... -DOBJECT=... -DCASE=N
#         [-DEXPECT=name [-DPOSITION=n]] -P check_log_call.cmake
execute_process(
  COMMAND "${COMPILER}" -std=c++20 -Wall -Wextra -Werror -c "-I${INCLUDE}" "-DLOG_CALL=${CASE}"
          "${SOURCE}" -o "${OBJECT}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE "${OBJECT}")
if(EXPECT STREQUAL "")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "calls that must compile did not:\n${output}")
  endif()
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "a call that must not compile did (case ${CASE})")
endif()

# The line of the call: the one after the case's own "#elif LOG_CALL == CASE".
file(STRINGS "${SOURCE}" lines)
set(number 0)
set(call_line "")
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line MATCHES "^#(el)?if LOG_CALL == ${CASE}$")
    math(EXPR call_line "${number} + 1")
    break()
  endif()
endforeach()
if(call_line STREQUAL "")
  message(FATAL_ERROR "no '#elif LOG_CALL == ${CASE}' in ${SOURCE}")
endif()

string(REGEX MATCH "[^\n]*error:[^\n]*" first_error "${output}")
set(place "^${SOURCE}:${call_line}:[0-9]+: error: ")
if(NOT first_error MATCHES "${place}")
  message(FATAL_ERROR "the first error is not at the call, line ${call_line}:\n${first_error}\n\nall of it:\n${output}")
endif()
execute_process(COMMAND "${COMPILER}" --version OUTPUT_VARIABLE version)
if(version MATCHES "clang")
  return()
endif()
if(POSITION STREQUAL "")
  set(fault "host_log_check::HostLogFormat::${EXPECT}\\)")
else()
  set(fault "host_log_check::HostLogArgument<${POSITION}>::${EXPECT}\\)")
endif()
if(NOT first_error MATCHES "${fault}")
  message(FATAL_ERROR "the first error does not name '${fault}':\n${first_error}\n\nall of it:\n${output}")
endif()
