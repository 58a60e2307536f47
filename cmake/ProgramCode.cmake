# What the program loads as code from beside itself: no manifest may write it there
# (engine/files/LocalPath.cpp refuses it), and the program checks or restricts it when it
# loads (platform/).
if(WIN32)
  # The system's libraries that the program imports and that are no KnownDLL, so that
  # Windows would look for each beside the program first: they are delay-loaded after
  # the program limits the search to the system folder. tests/windows/imports_test.sh
  # checks this list against the program's import table.
  set(QUORV_DELAY_LOADED_LIBRARIES VERSION.dll IPHLPAPI.DLL bcrypt.dll CRYPT32.dll Secur32.dll COMCTL32.dll
    WINHTTP.dll)
  set(QUORV_PROGRAM_CODE "")
  foreach(library IN LISTS QUORV_DELAY_LOADED_LIBRARIES)
    string(APPEND QUORV_PROGRAM_CODE "    {\"\", \"${library}\"},\n")
  endforeach()
else()
  # The window module, beside the program or where the package puts it.
  set(QUORV_WINDOW_MODULE_FILE quorv-window.so)
  set(QUORV_WINDOW_MODULE_INSTALL_DIR lib/quorv-updater)
  set(QUORV_WINDOW_MODULE_PACKAGED_FOLDER ../${QUORV_WINDOW_MODULE_INSTALL_DIR}/)
  set(QUORV_PROGRAM_CODE "    {\"\", \"${QUORV_WINDOW_MODULE_FILE}\"},\n"
                         "    {\"${QUORV_WINDOW_MODULE_PACKAGED_FOLDER}\", \"${QUORV_WINDOW_MODULE_FILE}\"},\n")
  string(REPLACE ";" "" QUORV_PROGRAM_CODE "${QUORV_PROGRAM_CODE}")
endif()

# The path rule's rows (engine/files/LocalPath.cpp includes them).
set(QUORV_PROGRAM_CODE_DIR ${CMAKE_CURRENT_BINARY_DIR}/program-code)
file(CONFIGURE OUTPUT ${QUORV_PROGRAM_CODE_DIR}/ProgramCode.inc
  CONTENT "// Made by cmake/ProgramCode.cmake: each a folder from the program's own, and a name.\n${QUORV_PROGRAM_CODE}")

