#pragma once
// Whether the embedded whitelist is exactly the text that was built in.

namespace orlix {

// True exactly when the SHA-256 of the embedded text, as lower-case hex,
// equals the digest the build stored beside it. Computed afresh every call.
bool check_integrity();

}  // namespace orlix
