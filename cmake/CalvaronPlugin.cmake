# calvaron_add_plugin(<target> MODULE_NAME <name> [OUTPUT_DIRECTORY <dir>] <source>...)
#
# Builds a plug-in module of the Calvaron Framework: a shared object loaded at run time
# with dlopen and linked to Calvaron::Framework. Its file is named lib<name>.so, so
# that Module::LoadByName(u"<name>") (and a stored type reference naming the module)
# finds it in the plug-in directories. The sources see CALVARON_MODULE_NAME, the name
# as a UTF-16 literal, for the module's declaration:
#
#   CALVARON_MODULE(CALVARON_MODULE_NAME, u"1.0.0.0") { ... }
#
# The name must be a plain name: no '/', '\', white space or leading '.'.
function(calvaron_add_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 _plugin "" "MODULE_NAME;OUTPUT_DIRECTORY" "")
  if(NOT _plugin_MODULE_NAME)
    message(FATAL_ERROR "calvaron_add_plugin(${target}): MODULE_NAME is required")
  endif()
  if(_plugin_MODULE_NAME MATCHES "[/\\\\ \t\"]" OR _plugin_MODULE_NAME MATCHES "^\\.")
    message(FATAL_ERROR
      "calvaron_add_plugin(${target}): '${_plugin_MODULE_NAME}' is not a plain module name")
  endif()
  if(NOT _plugin_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "calvaron_add_plugin(${target}): no sources given")
  endif()
  add_library(${target} MODULE ${_plugin_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE Calvaron::Framework)
  target_compile_definitions(${target} PRIVATE
    "CALVARON_MODULE_NAME=u\"${_plugin_MODULE_NAME}\"")
  # g++ marks some template statics "unique", which makes the loader keep the file
  # mapped for ever; without them Module::Unload really unloads the plug-in, and a later
  # load runs its declarations again.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  set_target_properties(${target} PROPERTIES
    PREFIX "lib"
    OUTPUT_NAME "${_plugin_MODULE_NAME}"
    SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(_plugin_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${_plugin_OUTPUT_DIRECTORY}")
  endif()
endfunction()
