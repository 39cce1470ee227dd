# Puts GoogleTest out of the reach of a build of the game alone (scripts/test passes this file as
# CMAKE_PROJECT_TOP_LEVEL_INCLUDES): any look for it stops the configuration, so the game cannot come
# to need it unnoticed. Every other package goes on to find_package's own search: CMake takes the
# provider to have found a package whose <name>_FOUND is true after it, as it already is when a folder
# looks for a package a second time.
macro(zorvandika_refuse_googletest method package)
  if("${package}" MATCHES "^(GTest|GoogleTest)$")
    message(FATAL_ERROR "The game alone must build without GoogleTest, and looked for ${package}")
  endif()
  unset(${package}_FOUND)
endmacro()
cmake_language(SET_DEPENDENCY_PROVIDER zorvandika_refuse_googletest SUPPORTED_METHODS FIND_PACKAGE)
