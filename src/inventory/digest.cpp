/*
 * Computes SHA-256 through OpenSSL's EVP interface and writes the digest as lower-case hex.
 * start_sha256 yields a context that is fed either one buffer or a file's blocks. finish then
 * turns the digest into hex with hex_lower. The unique_ptr deleter frees the context on every
 * return path.
 */
#include "digest.h"

#include <memory>
#include <vector>

#include <openssl/evp.h>

namespace orlix {
namespace {

constexpr std::size_t kFileBlockSize = 16 * 1024;

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

DigestContext start_sha256() {
    DigestContext context(EVP_MD_CTX_new());
    // A context whose init fails is dropped, so a caller sees null both when allocation fails and
    // when init fails.
    if (context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) context.reset();
    return context;
}

std::optional<std::string> finish(EVP_MD_CTX* context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // length receives the digest's real size, 32 bytes for SHA-256, which fits within
    // EVP_MAX_MD_SIZE.
    if (EVP_DigestFinal_ex(context, digest, &length) != 1) return std::nullopt;
    return hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace

std::string hex_lower(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // Example: byte 0xA7 gives 'a' from the high half, then '7' from the low half.
        hex.push_back(kDigits[value >> 4]);
        hex.push_back(kDigits[value & 0x0F]);
    }
    return hex;
}

std::string sha256_hex(std::string_view bytes) {
    DigestContext context = start_sha256();
    // On any OpenSSL failure the result is an empty string rather than 64 digits, so comparing it
    // with a stored digest gives a mismatch.
    if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) return {};
    return finish(context.get()).value_or(std::string());
}

std::optional<std::string> sha256_file_hex(platform::FileSystem& files, const std::string& path) {
    const auto source = files.open_for_reading(path);
    if (!source) return std::nullopt;
    DigestContext context = start_sha256();
    if (!context) return std::nullopt;
    std::vector<char> block(kFileBlockSize);
    while (true) {
        const auto count = source->read(block.data(), block.size());
        // A failed read gives none. A read of zero bytes marks the end of the file and leaves the
        // loop.
        if (!count) return std::nullopt;
        if (*count == 0) break;
        if (EVP_DigestUpdate(context.get(), block.data(), *count) != 1) return std::nullopt;
    }
    return finish(context.get());
}

}  // namespace orlix
