#pragma once
// The front-end files compiled into the executable, each one Brotli stream,
// with the script hashes that the policy of a served page gains.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlix {

struct EmbeddedAsset {
    std::string_view key;  // URL path, beginning with "/"
    std::span<const unsigned char> data;  // Brotli stream
};

enum class CspHashKind { Script };

struct CspHashEntry {
    CspHashKind kind;
    std::string_view text;  // "'sha256-<44 base64>'", 53 characters
};

struct PageHashes {
    std::string_view page;
    std::span<const CspHashEntry> entries;
};

class EmbeddedAssetStore {
public:
    EmbeddedAssetStore(std::span<const EmbeddedAsset> assets, std::span<const CspHashEntry> global_hashes,
                       std::span<const PageHashes> page_hashes);

    // The decoded file, or nothing when the key is absent or does not decode.
    std::optional<std::string> get(std::string_view key) const;
    // The global entries, then the page's own.
    std::vector<CspHashEntry> hashes_of(std::string_view page) const;

    std::span<const EmbeddedAsset> assets() const { return assets_; }

private:
    std::span<const EmbeddedAsset> assets_;
    std::span<const CspHashEntry> global_hashes_;
    std::span<const PageHashes> page_hashes_;
};

// The table the build generated from the front end's output.
EmbeddedAssetStore embedded_asset_store();

// Decodes one whole Brotli stream; nothing when it is not one.
std::optional<std::string> brotli_decode(std::span<const unsigned char> stream);

struct ServedFile {
    std::string key;
    std::string body;
    std::string mime_type;
    bool is_page = false;  // key ends in ".html"
};

// The file for a request path: the path, then with ".html", then with
// "/index.html", then "/index.html" itself.
std::optional<ServedFile> resolve_asset(const EmbeddedAssetStore& store, std::string_view path);

std::string mime_type_for(std::string_view key);

}  // namespace orlix
