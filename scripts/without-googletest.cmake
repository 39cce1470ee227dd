# Puts GoogleTest out of the reach of a build of the game alone (scripts/test passes this file as
# CMAKE_PROJECT_TOP_LEVEL_INCLUDES): any look for it stops the configuration, so the game cannot come
# to need it unnoticed.
macro(zorvandika_refuse_googletest method package)
  if("${package}" MATCHES "^(GTest|GoogleTest)$")
    message(FATAL_ERROR "The game alone must build without GoogleTest, and looked for ${package}")
  endif()
endmacro()
cmake_language(SET_DEPENDENCY_PROVIDER zorvandika_refuse_googletest SUPPORTED_METHODS FIND_PACKAGE)
