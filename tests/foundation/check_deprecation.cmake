# Compiles check_deprecation_probe.cxx and checks the deprecation warnings it yields.
execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only -Wdeprecated-declarations -I${INCLUDE_DIR}
          ${SOURCE}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the probe does not compile:\n${output}")
endif()
foreach(family Require Ensure Invariant Assert)
  set(text "Set Check.UseAssertions = true and then call Check.${family}")
  string(FIND "${output}" "${text}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "no deprecation warning with the text \"${text}\":\n${output}")
  endif()
endforeach()
string(REGEX MATCHALL "is deprecated" warnings "${output}")
list(LENGTH warnings count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "expected 4 deprecation warnings, got ${count}:\n${output}")
endif()
