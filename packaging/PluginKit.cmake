# The plug-in kit, for those who write their own plug-ins for the host: the plug-in headers, the
# module frame library and the CMake package SemaphoreTools, which gives add_plugin_module.
# Installed as the component "development" (the package semaphore-tools-dev):
#
#   include/semaphore-tools/platform/host/...        the headers, at the paths plug-ins include
#   lib/libsemaphore-tools-module-frame.a            the frame, linked whole into every module
#   lib/cmake/SemaphoreTools/                        the package: config, version, add_plugin_module
#   lib/pkgconfig/semaphore-tools-module-frame.pc    the same for builds without CMake
#   share/man/man3/host_services.3                   the calls of the kit (packaging/CMakeLists.txt)
#   share/doc/semaphore-tools-dev/examples/greeting/ an example plug-in, with CMake and make
#
# (lib/ being the library directory: lib/<multiarch> in Debian's package.)
#
# Included from packaging/CMakeLists.txt.
include(CMakePackageConfigHelpers)

# The headers a plug-in includes, relative to the source directory: the public headers of the
# module frame (platform/host/CMakeLists.txt), all that the project's own modules see too. They
# keep those paths under the kit's include directory, so that a plug-in includes them as the
# project's own modules do.
get_target_property(SEMAPHORE_TOOLS_PLUGIN_HEADERS module_frame_headers LAYER_PUBLIC_HEADERS)

set(SEMAPHORE_TOOLS_KIT_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/${SEMAPHORE_TOOLS_PACKAGE}")
set(SEMAPHORE_TOOLS_KIT_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
set(SEMAPHORE_TOOLS_KIT_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/SemaphoreTools")
set(SEMAPHORE_TOOLS_KIT_FRAME "libsemaphore-tools-module-frame.a")

foreach(header IN LISTS SEMAPHORE_TOOLS_PLUGIN_HEADERS)
  get_filename_component(directory "${header}" DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/${header}"
          DESTINATION "${SEMAPHORE_TOOLS_KIT_INCLUDEDIR}/${directory}" COMPONENT development)
endforeach()

# The frame under a name of the project's own: "libmodule_frame.a" in a shared library directory
# would say nothing about whose it is.
install(FILES "$<TARGET_FILE:module_frame>" RENAME "${SEMAPHORE_TOOLS_KIT_FRAME}"
        DESTINATION "${SEMAPHORE_TOOLS_KIT_LIBDIR}" COMPONENT development)

# The package. Paths are relative to where it is installed, so that the kit works under any
# prefix (a package in /usr, cmake --install into a scratch directory).
set(SEMAPHORE_TOOLS_KIT_SANITIZED OFF)
if(ENABLE_SANITIZERS)
  set(SEMAPHORE_TOOLS_KIT_SANITIZED ON)
endif()
configure_package_config_file(SemaphoreToolsConfig.cmake.in
  "${CMAKE_CURRENT_BINARY_DIR}/kit/SemaphoreToolsConfig.cmake"
  INSTALL_DESTINATION "${SEMAPHORE_TOOLS_KIT_CMAKEDIR}"
  PATH_VARS SEMAPHORE_TOOLS_KIT_INCLUDEDIR SEMAPHORE_TOOLS_KIT_LIBDIR)
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/kit/SemaphoreToolsConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  "${CMAKE_CURRENT_BINARY_DIR}/kit/SemaphoreToolsConfig.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/kit/SemaphoreToolsConfigVersion.cmake"
  "${PROJECT_SOURCE_DIR}/platform/host/module/PluginModule.cmake"
  "${PROJECT_SOURCE_DIR}/platform/host/module/module_exports.map"
  DESTINATION "${SEMAPHORE_TOOLS_KIT_CMAKEDIR}" COMPONENT development)

# The pkg-config file: the include and library paths relative to its own directory, the compile
# and link options that add_plugin_module gives (PluginModule.cmake).
file(RELATIVE_PATH SEMAPHORE_TOOLS_PC_PREFIX "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig"
     "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" SEMAPHORE_TOOLS_PC_PREFIX "${SEMAPHORE_TOOLS_PC_PREFIX}")
list(JOIN BBS_MODULE_COMPILE_OPTIONS " " SEMAPHORE_TOOLS_PC_CFLAGS)
if(SEMAPHORE_TOOLS_KIT_SANITIZED)
  set(SEMAPHORE_TOOLS_PC_LIBS "-fsanitize=address,undefined")
else()
  set(SEMAPHORE_TOOLS_PC_LIBS "-Wl,--no-undefined")
endif()
configure_file(semaphore-tools-module-frame.pc.in
  "${CMAKE_CURRENT_BINARY_DIR}/kit/semaphore-tools-module-frame.pc" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/kit/semaphore-tools-module-frame.pc"
        DESTINATION "${SEMAPHORE_TOOLS_KIT_LIBDIR}/pkgconfig" COMPONENT development)

semaphore_tools_package_documents(development
  "${CMAKE_INSTALL_DATAROOTDIR}/doc/${SEMAPHORE_TOOLS_PACKAGE}-dev")
install(FILES "${PROJECT_SOURCE_DIR}/docs/plugin-kit.md"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${SEMAPHORE_TOOLS_PACKAGE}-dev" COMPONENT development)
# The example of plugin-kit.md, a project of its own that builds against the installed kit.
set(SEMAPHORE_TOOLS_KIT_EXAMPLE_FILES CMakeLists.txt Makefile README greeting.cpp)
list(TRANSFORM SEMAPHORE_TOOLS_KIT_EXAMPLE_FILES PREPEND "${PROJECT_SOURCE_DIR}/examples/greeting/")
install(FILES ${SEMAPHORE_TOOLS_KIT_EXAMPLE_FILES}
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${SEMAPHORE_TOOLS_PACKAGE}-dev/examples/greeting"
        COMPONENT development)
