# The hardening Debian's build flags give a package, for release builds of either
# system, each flag only where the toolchain takes it. Sanitizer and debug builds are
# for finding faults and go without: the sanitizers bring their own checks.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

if(QUORV_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  return()
endif()

# Fortified calls and the stack protector must both compile and link (mingw-w64 takes
# both from libssp).
set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong")
set(CMAKE_REQUIRED_LINK_OPTIONS -fstack-protector-strong)
check_cxx_source_compiles("
#include <cstring>
int main(int argc, char** argv) { char buffer[16]; std::strcpy(buffer, argc > 1 ? argv[1] : \"\"); return buffer[0]; }"
  QUORV_HAS_FORTIFY_AND_STACK_PROTECTOR)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(QUORV_HAS_FORTIFY_AND_STACK_PROTECTOR)
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  add_link_options(-fstack-protector-strong)
endif()

# Probes of the stack a page at a time (a large frame cannot jump over the guard page),
# and branch-target markers for the processor's control-flow checks. Windows programs
# probe their stack always (___chkstk_ms), and mingw-w64's GCC 12 fails on the option.
if(NOT WIN32)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "QUORV_COMPILES_WITH${flag}" result)
    check_cxx_compiler_flag(${flag} ${result})
    if(${result})
      add_compile_options(${flag})
    endif()
  endforeach()
endif()

if(WIN32)
  # A PE program's counterpart of PIE: a relocatable image at a random base, its data
  # not executable.
  set(QUORV_LINK_HARDENING -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
else()
  set(QUORV_LINK_HARDENING -Wl,-z,relro -Wl,-z,now)
  check_pie_supported(LANGUAGES CXX)
  if(CMAKE_CXX_LINK_PIE_SUPPORTED)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  endif()
endif()
foreach(flag IN LISTS QUORV_LINK_HARDENING)
  string(MAKE_C_IDENTIFIER "QUORV_LINKS_WITH${flag}" result)
  check_linker_flag(CXX "${flag}" ${result})
  if(${result})
    add_link_options(${flag})
  endif()
endforeach()
