# Renders one manual page for the build: the version of the build and a date that does not
# depend on when or where the build ran, so that two builds of one source give the same pages.
# The date is SOURCE_DATE_EPOCH when it is set (dpkg-buildpackage sets it from debian/changelog),
# else the date of the newest entry of debian/changelog: the date of the release either way.
# Writes the page and its compressed form only when they change, so that a build with nothing
# new installs nothing new.
#
# cmake -DSOURCE=man/vok.1 -DOUTPUT=build/man/vok.1 -DVERSION=1.0.0
#       -DCHANGELOG=debian/changelog -DGZIP=gzip -P render_manual_page.cmake
foreach(variable SOURCE OUTPUT VERSION CHANGELOG GZIP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "render_manual_page.cmake needs -D${variable}=")
  endif()
endforeach()

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch MATCHES "^[0-9]+$")
  # string(TIMESTAMP) reads the time from SOURCE_DATE_EPOCH when it is set.
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP date "%Y-%m-%d" UTC)
else()
  file(STRINGS "${CHANGELOG}" trailers REGEX "^ -- .*  [A-Z][a-z][a-z], [0-9]")
  list(GET trailers 0 newest)
  if(NOT newest MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "no date in the newest entry of ${CHANGELOG}")
  endif()
  set(day "${CMAKE_MATCH_1}")
  set(year "${CMAKE_MATCH_3}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months "${CMAKE_MATCH_2}" month)
  math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
  if(month LESS 10)
    set(month "0${month}")
  endif()
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(date "${year}-${month}-${day}")
endif()

file(READ "${SOURCE}" page)
string(REPLACE "@MANUAL_DATE@" "${date}" page "${page}")
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" page "${page}")

set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL page OR NOT EXISTS "${OUTPUT}.gz")
  file(WRITE "${OUTPUT}" "${page}")
  # -n: no name or time in the gzip header either.
  execute_process(COMMAND ${GZIP} -9n -c "${OUTPUT}" OUTPUT_FILE "${OUTPUT}.gz"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${GZIP} failed on ${OUTPUT}")
  endif()
endif()
