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
  DESTINATION ${CALVARON_CMAKE_DIR})

if(BUILD_SHARED_LIBS)
  set(CALVARON_PC_PRIVATE_LIBS "")
  set(CALVARON_PC_REQUIRES_PRIVATE "icu-uc icu-i18n zlib")
else()
  set(CALVARON_PC_PRIVATE_LIBS "-ldl")
  set(CALVARON_PC_REQUIRES_PRIVATE "icu-uc icu-i18n zlib")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/calvaron-framework.pc.in
  ${PROJECT_BINARY_DIR}/calvaron-framework.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/calvaron-framework.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
