/*
 * Checks the embedded whitelist by hashing its text and comparing the hex with the build's digest.
 */
#include "integrity.h"

#include "digest.h"
#include "embedded_whitelist.h"

namespace orlix {

bool check_integrity() { return sha256_hex(embedded_whitelist_text()) == expected_whitelist_digest(); }

}  // namespace orlix
