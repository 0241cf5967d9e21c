# Every target of the project compiles with these warnings; WARNINGS_AS_ERRORS makes them errors.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Wunused -Woverloaded-virtual -Wdouble-promotion
  -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${WARNINGS_AS_ERRORS}>:-Werror>
  # GCC 12 at -O3 reports overlaps inside std::string's inlined copies that cannot happen.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
