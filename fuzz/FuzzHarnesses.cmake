# The fuzz harnesses as one library, shared by the libFuzzer targets (fuzz/) and by the
# regression test that replays saved inputs in the normal build (tests/faults/).
set(FUZZ_TARGETS
  listfile_reader:FuzzListfileReader
  dos_wildcard:FuzzDosWildcard
  name_resolver:FuzzNameResolver
  minutes_parser:FuzzMinutesParser
  sanitise_name:FuzzSanitiseName
  log_format:FuzzLogFormat
  ini_config:FuzzIniConfig)

set(FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(fuzz_harnesses STATIC
  ${FUZZ_DIR}/harness/listfile_reader_fuzz.cpp
  ${FUZZ_DIR}/harness/dos_wildcard_fuzz.cpp
  ${FUZZ_DIR}/harness/name_resolver_fuzz.cpp
  ${FUZZ_DIR}/harness/minutes_parser_fuzz.cpp
  ${FUZZ_DIR}/harness/sanitise_name_fuzz.cpp
  ${FUZZ_DIR}/harness/log_format_fuzz.cpp
  ${FUZZ_DIR}/harness/ini_config_fuzz.cpp)
layer_headers(fuzz_harnesses PUBLIC harness/fuzz_entries.h PRIVATE harness/fuzz_check.h)
# sanitise_name_fuzz.cpp stands in for the host wrappers that the module frame would supply.
# The harnesses test the parts behind the layers' public headers (the path resolver, the
# wildcard match, the minutes parser, the log format), so they see those layers' internals.
target_link_libraries(fuzz_harnesses PUBLIC fuzz_harnesses_headers vok_core dos nodrix_name_check
  host_core PRIVATE fuzz_harnesses_internal_headers dos_internal_headers vok_core_internal_headers
  host_core_internal_headers project_warnings)
