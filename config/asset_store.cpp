/*
 * Serves the embedded front end: a linear key lookup finds a Brotli stream and decodes it whole,
 * and resolve_asset tries fallback paths and takes a MIME type from the key's extension. hashes_of
 * joins the global policy hashes with those listed for one page.
 */
#include "asset_store.h"

#include <brotli/decode.h>

namespace orlix {

EmbeddedAssetStore::EmbeddedAssetStore(std::span<const EmbeddedAsset> assets,
                                       std::span<const CspHashEntry> global_hashes,
                                       std::span<const PageHashes> page_hashes)
    : assets_(assets), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

std::optional<std::string> EmbeddedAssetStore::get(std::string_view key) const {
    // The first asset with the key decides; if its stream fails to decode, the result is empty
    // even when a later asset shares the key.
    for (const auto& asset : assets_) {
        if (asset.key == key) return brotli_decode(asset.data);
    }
    return std::nullopt;
}

std::vector<CspHashEntry> EmbeddedAssetStore::hashes_of(std::string_view page) const {
    std::vector<CspHashEntry> entries(global_hashes_.begin(), global_hashes_.end());
    // Every PageHashes entry for the page is appended, so a page listed twice gains both lists
    // after the global ones.
    for (const auto& own : page_hashes_) {
        if (own.page == page) entries.insert(entries.end(), own.entries.begin(), own.entries.end());
    }
    return entries;
}

std::optional<std::string> brotli_decode(std::span<const unsigned char> stream) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::string out;
    const unsigned char* next_in = stream.data();
    size_t available_in = stream.size();
    BrotliDecoderResult result;
    // Output is drained in 16 KiB chunks; a truncated stream ends with NEEDS_MORE_INPUT and a
    // corrupt one with ERROR, and both leave the loop as failures.
    do {
        unsigned char buffer[16384];
        unsigned char* next_out = buffer;
        size_t available_out = sizeof buffer;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);
    // Trailing bytes after a finished stream also make it invalid.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

std::string mime_type_for(std::string_view key) {
    struct Entry {
        std::string_view extension, type;
    };
    static constexpr Entry kTypes[] = {
        {".html", "text/html"},  {".js", "text/javascript"},  {".mjs", "text/javascript"},
        {".css", "text/css"},    {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},   {".jpg", "image/jpeg"},      {".ico", "image/x-icon"},
        {".woff2", "font/woff2"}, {".txt", "text/plain"},
    };
    // Matching is by case-sensitive suffix and the first entry wins, so "a.HTML" falls through to
    // application/octet-stream.
    for (const auto& entry : kTypes) {
        if (key.ends_with(entry.extension)) return std::string(entry.type);
    }
    return "application/octet-stream";
}

std::optional<ServedFile> resolve_asset(const EmbeddedAssetStore& store, std::string_view path) {
    // For "/exam" the candidates are "/exam", "/exam.html", "/exam/index.html" and then
    // "/index.html", so any unknown path is answered with the index page; a candidate that fails
    // to decode also falls through to the next one.
    const std::string candidates[] = {std::string(path), std::string(path) + ".html",
                                      std::string(path) + "/index.html", "/index.html"};
    for (const auto& key : candidates) {
        if (auto body = store.get(key)) {
            return ServedFile{key, std::move(*body), mime_type_for(key), key.ends_with(".html")};
        }
    }
    return std::nullopt;
}

}  // namespace orlix
