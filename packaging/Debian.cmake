# The Debian package (cpack -G DEB): both programs, a man page each, the desktop entry
# and its icon, the copyright file and the change log, in the form lintian accepts.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(QUORV_DEBIAN_RELEASE 1)
set(QUORV_DOC_DIR share/doc/quorv-updater)

# A change log entry must name the version being packaged: a release that forgets to
# add one stops here rather than ship a package that contradicts its log.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog QUORV_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QUORV_CHANGELOG_TOP MATCHES "^quorv-updater \\(${PROJECT_VERSION}-${QUORV_DEBIAN_RELEASE}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${QUORV_CHANGELOG_TOP}': add an entry for "
                      "${PROJECT_VERSION}-${QUORV_DEBIAN_RELEASE}")
endif()

# The machine-readable copyright file, its license text taken from LICENSE as it is.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QUORV_LICENSE_TEXT)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) [^\n]*\n\n" "" QUORV_LICENSE_BODY "${QUORV_LICENSE_TEXT}")
string(REGEX REPLACE "\n+$" "" QUORV_LICENSE_BODY "${QUORV_LICENSE_BODY}")
string(REGEX REPLACE "\n\n" "\n.\n" QUORV_LICENSE_BODY "${QUORV_LICENSE_BODY}")
string(REGEX REPLACE "\n" "\n " QUORV_LICENSE_BODY "${QUORV_LICENSE_BODY}")
set(QUORV_COPYRIGHT_FILE ${PROJECT_BINARY_DIR}/packaging/copyright)
file(WRITE ${QUORV_COPYRIGHT_FILE}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: quorv-updater\n\n"
  "Files: *\n"
  "Copyright: 2026 The Quorv Updater developers\n"
  "License: Expat\n"
  " ${QUORV_LICENSE_BODY}\n")
# Code built into the programs from Debian's packages carries its license into ours:
# the holders of its main files and its license's text, as Debian's copyright file of
# that package gives them (the license named NAME-embedded, apart from ours).
function(quorv_embedded_copyright package upstream license)
  set(source /usr/share/doc/${package}/copyright)
  file(READ ${source} text)
  string(REGEX MATCH "\nFiles: \\*\nCopyright: ([^\n]*(\n [^\n]*)*)\n" found "\n${text}")
  set(holders "${CMAKE_MATCH_1}")
  string(REGEX MATCH "\nLicense: ${license}\n(( [^\n]*\n)+)" found "${text}")
  set(body "${CMAKE_MATCH_1}")
  if(holders STREQUAL "" OR body STREQUAL "")
    message(FATAL_ERROR "${source} gives no holders or no ${license} text for ${upstream}")
  endif()
  file(APPEND ${QUORV_COPYRIGHT_FILE}
    "\nFiles: ${upstream}/*\n"
    "Copyright: ${holders}\n"
    "License: ${license}-${upstream}\n"
    "Comment: ${upstream}, built into the programs from Debian's ${package}.\n"
    "\nLicense: ${license}-${upstream}\n"
    "${body}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
foreach(library IN LISTS QUORV_BUILT_IN_LIBRARIES)
  get_target_property(name ${library} QUORV_LIBRARY_NAME)
  get_target_property(package ${library} QUORV_LIBRARY_DEBIAN_PACKAGE)
  get_target_property(license ${library} QUORV_LIBRARY_LICENSE)
  if(NOT package OR NOT license)
    message(FATAL_ERROR "${library} is built into the programs but names no Debian package and license to carry")
  endif()
  quorv_embedded_copyright(${package} ${name} ${license})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
  ${CMAKE_CURRENT_LIST_DIR}/changelog)

# Man pages and the change log go compressed, without a time stamp in the gzip header.
set(QUORV_GZIPPED)
foreach(source man/QuorvUpdater.1 man/QuorvManifest.1 changelog)
  get_filename_component(name ${source} NAME)
  set(output ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_CURRENT_LIST_DIR}/${source} > ${output}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${source} VERBATIM)
  list(APPEND QUORV_GZIPPED ${output})
endforeach()
add_custom_target(quorv_packaging ALL DEPENDS ${QUORV_GZIPPED})
install(FILES ${PROJECT_BINARY_DIR}/packaging/QuorvUpdater.1.gz ${PROJECT_BINARY_DIR}/packaging/QuorvManifest.1.gz
  DESTINATION share/man/man1)
install(FILES ${QUORV_COPYRIGHT_FILE} DESTINATION ${QUORV_DOC_DIR})
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${QUORV_DOC_DIR} RENAME changelog.Debian.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION share/lintian/overrides RENAME quorv-updater)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/quorv-updater.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/WinUpdater/res/quorv-updater.png DESTINATION share/icons/hicolor/48x48/apps)

set(CPACK_PACKAGE_NAME quorv-updater)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorv")
set(CPACK_PACKAGE_CONTACT "Quorv publishers <publishers@quorv.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps a Quorv installation up to date and starts the game")
# Wrapped to lintian's 80 columns; cpack indents the lines after the first.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "QuorvUpdater fetches a release's manifest, checks every installed file and\n"
  "downloads what is missing or outdated, each file verified before it replaces\n"
  "the old one. QuorvManifest writes, signs and checks the manifests of releases.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUORV_DEBIAN_RELEASE})
# It fetches files over the network; the game itself is another package.
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# cpack's own dependency search also adds ldconfig calls for the window module under
# /usr/lib, which is no library of the linker's path; the dependencies are found with
# the same dpkg-shlibdeps when cpack runs (DebianDepends.cmake), without those calls.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaging/DebianBinaries.cmake CONTENT
  "set(QUORV_PACKAGED_BINARIES \"$<TARGET_FILE:QuorvUpdater>;$<TARGET_FILE:QuorvManifest>;$<TARGET_FILE:quorv_window>\")\nset(QUORV_SHLIBDEPS_DIR \"${PROJECT_BINARY_DIR}/packaging/shlibdeps\")\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/DebianDepends.cmake)
set(CPACK_QUORV_BINARIES_FILE ${PROJECT_BINARY_DIR}/packaging/DebianBinaries.cmake)
include(CPack)
