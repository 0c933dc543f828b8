# calvaron_add_sources(): adds every .cpp file of the calling subsystem directory
# to the library target. New files are picked up at the next build.
function(calvaron_add_sources)
  file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(_sources)
    target_sources(calvaron_framework PRIVATE ${_sources})
  endif()
endfunction()
