# The `docs` target: the API reference from the `///` comments (Doxygen, Debian's
# doxygen package), written to <build>/docs/html. Every undocumented public declaration
# is a warning; the warnings go to <build>/docs/warnings.txt and their count is printed.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo "The API reference needs doxygen: apt-get install doxygen"
    COMMAND ${CMAKE_COMMAND} -E false)
  return()
endif()
set(CALVARON_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/cmake/Doxyfile.in ${CALVARON_DOCS_OUTPUT}/Doxyfile @ONLY)
add_custom_target(docs
  COMMAND ${DOXYGEN_EXECUTABLE} ${CALVARON_DOCS_OUTPUT}/Doxyfile
  COMMAND ${CMAKE_COMMAND} -DWARNINGS=${CALVARON_DOCS_OUTPUT}/warnings.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/CalvaronDocsReport.cmake
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "API reference in ${CALVARON_DOCS_OUTPUT}/html"
  VERBATIM)
