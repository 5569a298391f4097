/*
 * Turns the embedded whitelist text into the name set and blocklist map the scans use. Each loader
 * parses the text again through read_embedded_whitelist and gives an empty result when it does not
 * parse.
 */
#include "whitelist_loaders.h"

#include <cstdio>

#include "embedded_whitelist.h"
#include "text/text.h"

namespace orlix {

Result<WhitelistFile> read_embedded_whitelist() { return parse_whitelist_file(embedded_whitelist_text()); }

std::set<std::string> load_essential_names() {
    auto file = read_embedded_whitelist();
    if (!file) {
        std::fputs("[Orlix] embedded whitelist.json is malformed\n", stderr);
        return {};
    }
    std::set<std::string> names;
    // A name listed under more than one platform appears once in the set.
    for (const auto* list : {&file->macos, &file->windows, &file->linux}) names.insert(list->begin(), list->end());
    return names;
}

std::map<std::string, std::string> load_background_blocklist() {
    auto file = read_embedded_whitelist();
    if (!file) return {};
    return lowercase_map_fold(file->background_blocklist_windows, FoldValues::AsWritten);
}

std::map<std::string, std::string> lowercase_map_fold(const std::map<std::string, std::string>& map,
                                                      FoldValues values) {
    std::map<std::string, std::string> folded;
    // Example: keys "FOO" and "Foo" both fold to "foo". The map visits "FOO" first, since 'O'
    // sorts before 'o', so the value of "Foo" is the one kept.
    for (const auto& [key, value] : map)
        folded[text::to_lower(key)] = values == FoldValues::LowerCased ? text::to_lower(value) : value;
    return folded;
}

}  // namespace orlix
