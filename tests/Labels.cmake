# Every test's kind as a ctest label, so a part of the suite can be run by kind
# (`ctest -L unit`, `ctest -L end-to-end`):
#   unit        a case of a program named *_unit_tests: it starts no server and runs
#               with no network (tests/CMakeLists.txt);
#   end-to-end  a case of any other program, or any script that is not named below;
#   package     the Debian package, unpacked;
#   artwork     the pictures against their drawing script.
# A test's kind follows from where it is declared, not from a list of names here: a new
# suite is a unit suite only in a unit program's sources, and a new program or script is
# end-to-end unless it says otherwise, so nothing that starts servers is labelled unit by
# omission. A test that also carries normal-only is run by the normal build alone: the
# sanitizer builds (scripts/test.sh) run every other test. Those two run no threaded code
# of ours that the normal build's run of them would not already have shown a sanitizer
# (the package's files, the drawing script's pictures); every unit and every end-to-end
# test stays in the sanitizer builds, since the transfers, the worker beside the window
# and the publisher's map all run on threads.

set(QUORV_PACKAGE_TESTS DebianPackage)
set(QUORV_ARTWORK_TESTS BannerArt)

# The scripts are known now.
get_property(QUORV_TESTS DIRECTORY PROPERTY TESTS)
get_property(QUORV_SCRIPT_TESTS DIRECTORY PROPERTY QUORV_SCRIPT_TESTS)
foreach(test IN LISTS QUORV_TESTS)
  if(NOT test IN_LIST QUORV_SCRIPT_TESTS)
    message(FATAL_ERROR "${test}: declare it with quorv_script_test (tests/CMakeLists.txt), so that what it starts ends with it")
  elseif(test IN_LIST QUORV_PACKAGE_TESTS)
    set_tests_properties(${test} PROPERTIES LABELS "package;normal-only")
  elseif(test IN_LIST QUORV_ARTWORK_TESTS)
    set_tests_properties(${test} PROPERTIES LABELS "artwork;normal-only")
  else()
    set_tests_properties(${test} PROPERTIES LABELS end-to-end)
  endif()
endforeach()

# A program's cases are known only once ctest reads the list it printed, in the variable
# <target>_TESTS; this file is read after those lists.
get_property(QUORV_TEST_TARGETS DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
set(QUORV_CASE_LABELS ${CMAKE_CURRENT_BINARY_DIR}/CaseLabels.cmake)
file(WRITE ${QUORV_CASE_LABELS}
  "foreach(target ${QUORV_TEST_TARGETS})\n"
  "  if(target MATCHES [=[_unit_tests$]=])\n"
  "    set(label unit)\n"
  "  else()\n"
  "    set(label end-to-end)\n"
  "  endif()\n"
  "  foreach(test IN LISTS \${target}_TESTS)\n"
  "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \${label})\n"
  "  endforeach()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${QUORV_CASE_LABELS})
