# Read by cpack for each package it makes: the package's Depends, from dpkg-shlibdeps
# over the binaries it holds, as cpack's own search would find them.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
include(${CPACK_QUORV_BINARIES_FILE})
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
# dpkg-shlibdeps wants a source package's control file in its working folder.
set(work ${QUORV_SHLIBDEPS_DIR})
file(WRITE ${work}/debian/control "Source: quorv-updater\n\nPackage: quorv-updater\nArchitecture: any\n")
set(arguments)
foreach(binary IN LISTS QUORV_PACKAGED_BINARIES)
  list(APPEND arguments -e${binary})
endforeach()
execute_process(COMMAND ${DPKG_SHLIBDEPS} -O ${arguments} WORKING_DIRECTORY ${work}
  RESULT_VARIABLE status OUTPUT_VARIABLE found ERROR_VARIABLE said OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT found MATCHES "^shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependencies: ${said}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${found}")
