# Hardened binaries, as a distribution builds them: fortified libc calls (only where the code is
# optimised, the only place _FORTIFY_SOURCE works), the stack protector, position-independent
# executables, and a read-only relocation table resolved at start (-z relro -z now).
#
# The flags come from dpkg-buildflags where it is installed, with every hardening feature asked
# for, so that the build follows what this Debian release considers hardened; only the hardening
# flags are taken from it, the optimisation and debug flags stay the build type's. Without
# dpkg-buildflags the same set is used as written here.
#
# The sanitizer and fuzz builds leave it off by default: their runtimes bring checks of their own
# and fortified calls would only hide the faults from them.
include_guard(GLOBAL)

if(ENABLE_SANITIZERS OR BUILD_FUZZERS)
  set(_hardening_default OFF)
else()
  set(_hardening_default ON)
endif()
option(ENABLE_HARDENING "Build with the Debian hardening flags" ${_hardening_default})

if(NOT ENABLE_HARDENING)
  return()
endif()

set(_hardening_fortify -D_FORTIFY_SOURCE=2)
set(_hardening_compile -fstack-protector-strong -Wformat -Werror=format-security)
set(_hardening_link -Wl,-z,relro -Wl,-z,now)

find_program(DPKG_BUILDFLAGS NAMES dpkg-buildflags)
if(DPKG_BUILDFLAGS)
  # dpkg-buildflags answers for the architecture the packages are built for.
  set(_hardening_env DEB_BUILD_MAINT_OPTIONS=hardening=+all)
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    list(APPEND _hardening_env DEB_HOST_ARCH=arm64)
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_hardening_env} ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _result ERROR_QUIET)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${_result})")
    endif()
    separate_arguments(_flags UNIX_COMMAND "${_flags}")
    set(_hardening_${kind})
    foreach(flag IN LISTS _flags)
      if(flag MATCHES "^-D_FORTIFY_SOURCE=|^-fstack-protector|^-fstack-clash-protection$|^-fcf-protection|^-mbranch-protection=|^-Wformat$|^-Werror=format-security$|^-Wl,-z,(relro|now)$")
        list(APPEND _hardening_${kind} "${flag}")
      endif()
    endforeach()
  endforeach()
  set(_hardening_fortify ${_hardening_CPPFLAGS})
  set(_hardening_compile ${_hardening_CXXFLAGS})
  set(_hardening_link ${_hardening_LDFLAGS})
endif()

# -U first: a compiler that defines _FORTIFY_SOURCE on its own would warn about the redefinition.
if(_hardening_fortify)
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;${_hardening_fortify}>")
endif()
add_compile_options(${_hardening_compile})
add_link_options(${_hardening_link})

# Executables are linked as PIE (CMAKE_POSITION_INDEPENDENT_CODE is on for every target).
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

message(STATUS "Hardening: ${_hardening_fortify} (optimised builds) ${_hardening_compile} ${_hardening_link} PIE")
