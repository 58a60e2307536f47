# Every test's kind as a ctest label, so a part of the suite can be run by kind
# (`ctest -L unit`, `ctest -L end-to-end`):
#   unit        a suite case that starts no server;
#   end-to-end  a suite case against real local servers, or a script over the programs;
#   package     the Debian package, unpacked;
#   artwork     the pictures against their drawing script.
# A test that also carries normal-only is run by the normal build alone: the sanitizer
# builds (scripts/test.sh) run every other test. Those two run no threaded code of ours
# that the normal build's run of them would not already have shown a sanitizer (the
# package's files, the drawing script's pictures); every unit and every end-to-end test
# stays in the sanitizer builds, since the transfers, the worker beside the window and
# the publisher's map all run on threads. A test named nowhere here is a unit case if it
# comes from a suite, else end-to-end: either way the sanitizer builds run it.

# The suites whose cases start servers (a parameterised case's name begins with its
# instantiation's, hence the optional prefix).
set(QUORV_END_TO_END_SUITES
  BusyServerTest ConcurrentDownloadTest DeltaUpdateTest HostileEntryTest HostileMapName
  FtpServerLoadTest FtpTlsTest FtpTlsFallback KilledDeltaTest ReleasePromiseTest SignedReleaseTest SpreadDelta SpreadDownloadTest
  SpreadResume TransferTest TrustedDownloadTest UpdaterTest UpdateRunTest WeightedMirrorsTest)
list(JOIN QUORV_END_TO_END_SUITES "|" QUORV_END_TO_END_ALTERNATIVES)
set(QUORV_END_TO_END_PATTERN "^([A-Za-z0-9_]+/)?(${QUORV_END_TO_END_ALTERNATIVES})\\.")

set(QUORV_PACKAGE_TESTS DebianPackage)
set(QUORV_ARTWORK_TESTS BannerArt)

# The scripts are known now.
get_property(QUORV_SCRIPT_TESTS DIRECTORY PROPERTY TESTS)
foreach(test IN LISTS QUORV_SCRIPT_TESTS)
  if(test IN_LIST QUORV_PACKAGE_TESTS)
    set_tests_properties(${test} PROPERTIES LABELS "package;normal-only")
  elseif(test IN_LIST QUORV_ARTWORK_TESTS)
    set_tests_properties(${test} PROPERTIES LABELS "artwork;normal-only")
  else()
    set_tests_properties(${test} PROPERTIES LABELS end-to-end)
  endif()
endforeach()

# A suite's cases are known only once ctest reads the list its program printed, in the
# variable <target>_TESTS; this file is read after those lists.
get_property(QUORV_TEST_TARGETS DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
set(QUORV_CASE_LABELS ${CMAKE_CURRENT_BINARY_DIR}/CaseLabels.cmake)
file(WRITE ${QUORV_CASE_LABELS}
  "foreach(target ${QUORV_TEST_TARGETS})\n"
  "  foreach(test IN LISTS \${target}_TESTS)\n"
  "    if(test MATCHES [=[${QUORV_END_TO_END_PATTERN}]=])\n"
  "      set_tests_properties(\"\${test}\" PROPERTIES LABELS end-to-end)\n"
  "    else()\n"
  "      set_tests_properties(\"\${test}\" PROPERTIES LABELS unit)\n"
  "    endif()\n"
  "  endforeach()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${QUORV_CASE_LABELS})
