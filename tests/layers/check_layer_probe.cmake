# cmake -DCOMPILER=... -DINCLUDE_DIRECTORIES=<dir;...> -DREACHES=<header;...> -DHIDES=<header;...>
#       -DPROBE_DIR=<dir> -P check_layer_probe.cmake
#
# Compiles one unit per header, each holding only #include "<header>", with the include
# directories given: each of REACHES must compile, each of HIDES must fail because the compiler
# cannot find that very header.
cmake_minimum_required(VERSION 3.25)

foreach(variable COMPILER PROBE_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "check_layer_probe.cmake: ${variable} is not set")
  endif()
endforeach()
if(NOT REACHES)
  message(FATAL_ERROR "check_layer_probe.cmake: a case needs a header that compiles")
endif()

set(flags -std=c++20 -fsyntax-only)
foreach(directory IN LISTS INCLUDE_DIRECTORIES)
  list(APPEND flags "-I${directory}")
endforeach()

file(REMOVE_RECURSE "${PROBE_DIR}")
file(MAKE_DIRECTORY "${PROBE_DIR}")
set(failures)
set(index 0)
foreach(kind REACHES HIDES)
  foreach(header IN LISTS ${kind})
    math(EXPR index "${index} + 1")
    set(unit "${PROBE_DIR}/probe_${index}.cpp")
    file(WRITE "${unit}" "#include \"${header}\"\n")
    # In the C locale: the compiler's messages are translated, and the check reads them.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE LC_ALL=C
                            ${COMPILER} ${flags} "${unit}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(kind STREQUAL "REACHES")
      if(result EQUAL 0)
        message(STATUS "reaches ${header}")
      else()
        list(APPEND failures "${header} should compile, but:\n${output}")
      endif()
    else()
      # GCC: "fatal error: a/b.h: No such file or directory"; clang: "'a/b.h' file not found".
      string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" pattern "${header}")
      if(result EQUAL 0)
        list(APPEND failures "${header} should be hidden, but it compiles")
      elseif(output MATCHES "fatal error: '?${pattern}'?(: No such file or directory| file not found)")
        message(STATUS "hides ${header}")
      else()
        list(APPEND failures "${header} should be hidden, but compiling failed otherwise:\n${output}")
      endif()
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
