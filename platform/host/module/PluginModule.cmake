# add_plugin_module(<target> SOURCES <file>... [LIBRARIES <lib>...])
#
# Builds a plug-in module that the BBS host loads at run time: a MODULE library named
# <target>.so (no lib prefix) with the module frame linked in whole, so that it exports
# bbs_module_entry and nothing else, and with a program interpreter and entry point of its own,
# so that executing the file from the shell prints the module banner and exits with code 1.
#
# -fno-gnu-unique keeps GCC from marking inline statics STB_GNU_UNIQUE, which would pin the
# module in memory and defeat the unload that gives a finished module fresh static data.
#
# The same file serves the project's own build and, installed with the plug-in kit, a plug-in
# author's project (find_package(SemaphoreTools)). The kit's configuration file sets
# BBS_MODULE_FRAME_TARGET and BBS_MODULE_FRAME_HEADERS_TARGET to its imported targets, and
# BBS_MODULE_INTERPRETER to the loader the installed frame was built for; unset, they are the
# targets of this build tree.

include_guard(GLOBAL)

# The dynamic loader named as program interpreter: the one the target's toolchain writes into
# every program it links, read from a small program linked with it. (The build machine's own
# programs would name the build machine's loader, which is wrong when cross-compiling.) Failing
# that, natively only: the one /bin/sh uses, else the compiler's. readelf runs in the C locale:
# its headings are translated, and under another language the line would not be found, so the
# build would take the fallback, a path of another spelling, and make other bytes.
if(NOT BBS_MODULE_INTERPRETER)
  set(_bbs_probe_dir "${CMAKE_BINARY_DIR}/CMakeFiles/bbs_interpreter_probe")
  file(WRITE "${_bbs_probe_dir}/probe.cpp" "int main() { return 0; }\n")
  try_compile(_bbs_probe_linked "${_bbs_probe_dir}/build" SOURCES "${_bbs_probe_dir}/probe.cpp"
              COPY_FILE "${_bbs_probe_dir}/probe" OUTPUT_VARIABLE _bbs_probe_output)
  if(CMAKE_READELF)
    set(BBS_READELF "${CMAKE_READELF}")
  else()
    find_program(BBS_READELF NAMES readelf)
  endif()
  if(_bbs_probe_linked AND BBS_READELF)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE LC_ALL=C
                            ${BBS_READELF} -l "${_bbs_probe_dir}/probe"
                    OUTPUT_VARIABLE _bbs_headers ERROR_QUIET RESULT_VARIABLE _bbs_result)
    if(_bbs_result EQUAL 0 AND _bbs_headers MATCHES "program interpreter: (/[^\n]*)\\]")
      set(_bbs_interpreter "${CMAKE_MATCH_1}")
    endif()
  endif()
  if(NOT _bbs_interpreter AND NOT CMAKE_CROSSCOMPILING)
    if(BBS_READELF)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE LC_ALL=C
                              ${BBS_READELF} -l /bin/sh
                      OUTPUT_VARIABLE _bbs_headers ERROR_QUIET RESULT_VARIABLE _bbs_result)
      if(_bbs_result EQUAL 0 AND _bbs_headers MATCHES "program interpreter: (/[^\n]*)\\]")
        set(_bbs_interpreter "${CMAKE_MATCH_1}")
      endif()
    endif()
    if(NOT _bbs_interpreter)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=ld-linux-x86-64.so.2
                      OUTPUT_VARIABLE _bbs_interpreter OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    if(NOT EXISTS "${_bbs_interpreter}")
      set(_bbs_interpreter "")
    endif()
  endif()
  if(NOT _bbs_interpreter)
    message(FATAL_ERROR "cannot find the dynamic loader to name as a module's interpreter")
  endif()
  set(BBS_MODULE_INTERPRETER "${_bbs_interpreter}" CACHE FILEPATH
      "Program interpreter written into plug-in modules")
endif()

# Cache entries, so that add_plugin_module sees them from any directory that calls it.
set(BBS_MODULE_EXPORTS "${CMAKE_CURRENT_LIST_DIR}/module_exports.map" CACHE INTERNAL
    "Version script of plug-in modules: bbs_module_entry is their only export")

include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fno-gnu-unique BBS_HAVE_NO_GNU_UNIQUE)
set(_bbs_options -fvisibility=hidden -fvisibility-inlines-hidden)
if(BBS_HAVE_NO_GNU_UNIQUE)
  list(APPEND _bbs_options -fno-gnu-unique)
endif()
set(BBS_MODULE_COMPILE_OPTIONS "${_bbs_options}" CACHE INTERNAL
    "Compile options of plug-in modules and of the module frame")

function(add_plugin_module target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBRARIES")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "add_plugin_module(${target}) needs SOURCES")
  endif()
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${BBS_MODULE_EXPORTS}")
  target_compile_options(${target} PRIVATE ${BBS_MODULE_COMPILE_OPTIONS})
  set(frame module_frame)
  set(frame_headers module_frame_headers)
  if(BBS_MODULE_FRAME_TARGET)
    set(frame ${BBS_MODULE_FRAME_TARGET})
    set(frame_headers ${BBS_MODULE_FRAME_HEADERS_TARGET})
  endif()
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${frame}>"
    ${frame_headers} ${ARG_LIBRARIES})
  if(TARGET project_warnings)
    target_link_libraries(${target} PRIVATE project_warnings)
  endif()
  target_link_options(${target} PRIVATE -Wl,-e,bbs_module_start
    "-Wl,--version-script=${BBS_MODULE_EXPORTS}")
  # A symbol left unresolved would only show when the host loads the module. (A sanitizer
  # build, or a kit whose frame was built with the sanitizers, may leave the sanitizer runtime's
  # symbols to the host.)
  if(NOT ENABLE_SANITIZERS AND NOT BBS_MODULE_FRAME_SANITIZED)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
