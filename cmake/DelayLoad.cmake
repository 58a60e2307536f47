# Delay-loaded imports with mingw-w64, whose linker has no option for them (nor for
# the load configuration's dependent-load flag): for each system library, a
# delay-import library with the functions of its import library, made by dlltool at
# configure time in a folder that a program searches before the system's. The
# program then loads the library on its first call into it, after it has limited the
# search to the system folder (LoadLibrariesFromSystemFolderOnly).
set(QUORV_DELAY_IMPORTS_DIR ${PROJECT_BINARY_DIR}/delay-imports)
find_program(QUORV_NM ${MINGW_TRIPLE}-nm REQUIRED)
find_program(QUORV_DLLTOOL ${MINGW_TRIPLE}-dlltool REQUIRED)
file(MAKE_DIRECTORY ${QUORV_DELAY_IMPORTS_DIR})
foreach(library IN LISTS QUORV_DELAY_LOADED_LIBRARIES)
  string(TOLOWER "${library}" base)
  string(REGEX REPLACE "\\.dll$" "" base "${base}")
  set(delay_library ${QUORV_DELAY_IMPORTS_DIR}/lib${base}.a)
  if(EXISTS ${delay_library})
    continue()
  endif()
  find_library(QUORV_IMPORT_${base} ${base} REQUIRED)
  execute_process(COMMAND ${QUORV_NM} -g --defined-only ${QUORV_IMPORT_${base}}
    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  # The functions: a data export has its __imp_ symbol only.
  string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z0-9_@?$]+" functions "${symbols}")
  set(definitions "LIBRARY ${library}\nEXPORTS\n")
  foreach(function IN LISTS functions)
    string(REGEX REPLACE "^[0-9a-f]+ T " "" function "${function}")
    string(APPEND definitions "${function}\n")
  endforeach()
  file(WRITE ${QUORV_DELAY_IMPORTS_DIR}/${base}.def "${definitions}")
  execute_process(COMMAND ${QUORV_DLLTOOL} --input-def ${QUORV_DELAY_IMPORTS_DIR}/${base}.def
    --output-delaylib ${delay_library} --dllname ${library} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The program target loads the system libraries above on first use.
function(quorv_delay_load target)
  target_link_directories(${target} BEFORE PRIVATE ${QUORV_DELAY_IMPORTS_DIR})
endfunction()
