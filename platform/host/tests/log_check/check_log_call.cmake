# Compiles log_calls.cpp with LOG_CALL=${CASE} and expects it to compile (EXPECT empty) or to
# fail with a message that names the function EXPECT and, with POSITION, the argument's
# position (GCC: "...::IsNotAText() [with int ArgumentPosition = 2]", Clang:
# "HostLogArgument<2>::IsNotAText").
#   cmake -DCOMPILER=... -DINCLUDE=... -DSOURCE=... -DCASE=N [-DEXPECT=name [-DPOSITION=n]]
#         -P check_log_call.cmake
execute_process(
  COMMAND "${COMPILER}" -std=c++20 -fsyntax-only "-I${INCLUDE}" "-DLOG_CALL=${CASE}" "${SOURCE}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "calls that must compile did not:\n${output}")
  endif()
else()
  if(result EQUAL 0)
    message(FATAL_ERROR "a call that must not compile did (case ${CASE})")
  endif()
  set(pattern "${EXPECT}")
  if(NOT POSITION STREQUAL "")
    set(pattern "HostLogArgument<${POSITION}>::${EXPECT}|${EXPECT}\\(\\) \\[with int ArgumentPosition = ${POSITION}\\]")
  endif()
  string(REGEX MATCH "${pattern}" found "${output}")
  if(NOT found)
    message(FATAL_ERROR "the message does not match '${pattern}':\n${output}")
  endif()
endif()
