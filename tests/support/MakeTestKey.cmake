# Makes the test build's key pair in KEY_DIR with the publisher's tool, and a source
# that gives the updater its public half. Run at build time: no key is kept anywhere else.
file(REMOVE_RECURSE "${KEY_DIR}")
execute_process(COMMAND "${QUORVMANIFEST}" keygen "${KEY_DIR}" OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "QuorvManifest keygen ${KEY_DIR} failed")
endif()
file(STRINGS "${KEY_DIR}/quorv.pub" key LIMIT_COUNT 1)
file(WRITE "${OUTPUT}" "// Made at build time: the signed test build's manifest key.\n#include \"ManifestKey.h\"\n\n"
     "std::string ManifestPublicKey()\n{\n    return \"${key}\";\n}\n")
