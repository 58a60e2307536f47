# Writes the source that gives the program its window module's SHA-256, from the
# module as built (and as installed: it is not stripped again).
# Usage: cmake -DMODULE=quorv-window.so -DOUTPUT=WindowModuleDigest.cpp -P WindowModuleDigest.cmake
file(SHA256 "${MODULE}" digest)
file(WRITE "${OUTPUT}" "// Made by cmake/WindowModuleDigest.cmake from ${MODULE}.\n"
                       "extern const char kWindowModuleSha256[] = \"${digest}\";\n")
