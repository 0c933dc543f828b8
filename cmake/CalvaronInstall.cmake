# Install rules: headers, the library, an exported CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

set(CALVARON_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/CalvaronFramework)

install(TARGETS calvaron_framework EXPORT CalvaronFrameworkTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/calvaron
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/calvaron/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/calvaron)
install(EXPORT CalvaronFrameworkTargets
  NAMESPACE Calvaron::
  DESTINATION ${CALVARON_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/CalvaronFrameworkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/CalvaronFrameworkConfig.cmake
  INSTALL_DESTINATION ${CALVARON_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CalvaronFrameworkConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CalvaronFrameworkConfig.cmake
              ${PROJECT_BINARY_DIR}/CalvaronFrameworkConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/CalvaronPlugin.cmake
  DESTINATION ${CALVARON_CMAKE_DIR})

# The dependencies are private to the shared object and no public header includes theirs,
# so only a static library names them (pkg-config would otherwise hand their include
# paths to every consumer).
if(BUILD_SHARED_LIBS)
  set(CALVARON_PC_REQUIRES_PRIVATE "")
  set(CALVARON_PC_PRIVATE_LIBS "")
else()
  set(CALVARON_PC_REQUIRES_PRIVATE "icu-uc icu-i18n zlib libcrypto libcurl libxml-2.0 uuid")
  set(CALVARON_PC_PRIVATE_LIBS "-ldl")
endif()
# The .pc file finds its prefix relative to its own place, so the package can move.
file(RELATIVE_PATH CALVARON_PC_RELATIVE_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" CALVARON_PC_RELATIVE_PREFIX "${CALVARON_PC_RELATIVE_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/calvaron-framework.pc.in
  ${PROJECT_BINARY_DIR}/calvaron-framework.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/calvaron-framework.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
