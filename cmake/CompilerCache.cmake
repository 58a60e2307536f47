# Compiles through ccache where it is installed, so a second build of the same sources
# (another clone, a build folder made afresh) takes its objects from the cache.
# Paths are hashed relative to the source folder and the build folder's name is left
# out, so clones in other folders share the cache; an object taken from another clone
# names that clone's files in its debug information, line for line the same.
# QUORV_CCACHE=OFF compiles without it.
option(QUORV_CCACHE "Compile through ccache where it is installed" ON)
find_program(QUORV_CCACHE_PROGRAM ccache)
if(QUORV_CCACHE AND QUORV_CCACHE_PROGRAM)
  get_filename_component(QUORV_CCACHE_BASE "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${QUORV_CCACHE_BASE}
      CCACHE_NOHASHDIR=true ${QUORV_CCACHE_PROGRAM})
endif()
