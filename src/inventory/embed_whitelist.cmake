# Writes the C++ source that carries whitelist.json byte for byte and the
# SHA-256 of exactly those bytes. Runs at build time:
#   cmake -DINPUT=whitelist.json -DOUTPUT=embedded_whitelist_data.cpp -P embed_whitelist.cmake

file(READ "${INPUT}" hex_content HEX)
file(SHA256 "${INPUT}" digest)
string(LENGTH "${hex_content}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
# Sixteen bytes to a line keeps the generated file readable.
string(REGEX REPLACE "(................................)" "\\1\n    " byte_list "${hex_content}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," byte_list "${byte_list}")

file(WRITE "${OUTPUT}.tmp"
"// Generated from whitelist.json by embed_whitelist.cmake; do not edit.
#include <cstddef>

namespace orlix::generated {

extern const char kWhitelistBytes[] = {
    ${byte_list}
};
extern const std::size_t kWhitelistSize = ${byte_count};
extern const char kWhitelistDigest[] = \"${digest}\";

}  // namespace orlix::generated
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
