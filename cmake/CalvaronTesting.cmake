# calvaron_add_test_suite(<subsystem> [FOLDERS folder...]): one GoogleTest executable
# per subsystem, calvaron_<subsystem>_tests, built from every .cpp file of
# tests/<subsystem>/ (and of the given sub-folders) and registered with CTest under the
# label <subsystem>.
include(GoogleTest)

function(calvaron_add_test_suite subsystem)
  cmake_parse_arguments(PARSE_ARGV 1 _suite "" "" "FOLDERS")
  file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(_folder IN LISTS _suite_FOLDERS)
    file(GLOB _folder_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/*.cpp")
    list(APPEND _sources ${_folder_sources})
  endforeach()
  if(NOT _sources)
    return()
  endif()
  set(_target calvaron_${subsystem}_tests)
  add_executable(${_target} ${_sources})
  target_link_libraries(${_target} PRIVATE Calvaron::Framework GTest::gtest GTest::gmock
                        GTest::gtest_main)
  calvaron_set_warnings(${_target})
  gtest_discover_tests(${_target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${subsystem} TIMEOUT 120)
endfunction()
