# Which libraries go into the shipped programs, and how, read off the build itself: each
# imported library target says what it is where it is found (quorv_library), and
# quorv_list_libraries walks what the programs link, so that a library linked without
# saying so stops the configuration instead of shipping without its license.
#   BUILT_IN  compiled or linked into the program: its license travels with ours;
#   SHARED    a library of the distribution the package depends on, which brings its own;
#   SYSTEM    the C library, the threads, the system's own DLLs.

# quorv_library(TARGET NAME KIND [DEBIAN_PACKAGE package LICENSE id])
# DEBIAN_PACKAGE and LICENSE, for code built in from Debian's packages: where its holders
# and license text are read from (/usr/share/doc/PACKAGE/copyright, License: ID).
function(quorv_library target name kind)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "DEBIAN_PACKAGE;LICENSE" "")
  if(NOT kind MATCHES "^(BUILT_IN|SHARED|SYSTEM)$")
    message(FATAL_ERROR "quorv_library(${target}): the kind is BUILT_IN, SHARED or SYSTEM, not ${kind}")
  endif()
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  set_target_properties(${target} PROPERTIES QUORV_LIBRARY_NAME ${name} QUORV_LIBRARY_KIND ${kind}
    QUORV_LIBRARY_DEBIAN_PACKAGE "${arg_DEBIAN_PACKAGE}" QUORV_LIBRARY_LICENSE "${arg_LICENSE}")
endfunction()

# quorv_list_libraries(OUTPUT_FILE RESULT_VARIABLE program...)
# Writes "NAME KIND DEBIAN_PACKAGE LICENSE" a line (- where none) for every library the
# programs link, sorted, and sets RESULT_VARIABLE to the targets of the BUILT_IN ones.
function(quorv_list_libraries output result)
  set(pending ${ARGN})
  set(seen)
  set(lines)
  set(built_in)
  while(pending)
    list(POP_FRONT pending item)
    # A static library's own dependencies come as $<LINK_ONLY:...>.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR item STREQUAL "")
      continue()
    endif()
    list(APPEND seen ${item})
    if(NOT TARGET ${item})
      # A path, a flag (-lX11, -pthread) or a plain name (ws2_32, dl): the system's
      # libraries or those a pkg-config target names by path for its own target.
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    get_target_property(type ${item} TYPE)
    if(imported)
      get_target_property(name ${item} QUORV_LIBRARY_NAME)
      if(NOT name)
        message(FATAL_ERROR "${item} is linked into a shipped program but says nowhere what it is: "
                            "add quorv_library(${item} ...) where it is found (cmake/ThirdParty.cmake)")
      endif()
      get_target_property(kind ${item} QUORV_LIBRARY_KIND)
      get_target_property(package ${item} QUORV_LIBRARY_DEBIAN_PACKAGE)
      get_target_property(license ${item} QUORV_LIBRARY_LICENSE)
      foreach(field package license)
        if(NOT ${field})
          set(${field} -)
        endif()
      endforeach()
      list(APPEND lines "${name} ${kind} ${package} ${license}")
      if(kind STREQUAL BUILT_IN)
        list(APPEND built_in ${item})
      endif()
    elseif(NOT type STREQUAL INTERFACE_LIBRARY)
      get_target_property(links ${item} LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND pending ${interface})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES lines)
  list(SORT lines)
  list(JOIN lines "\n" text)
  file(WRITE ${output} "${text}\n")
  set(${result} ${built_in} PARENT_SCOPE)
endfunction()
