#include "running_app_decision.h"

#include "digest.h"
#include "text/text.h"
#include "whitelist_loaders.h"

namespace orlix {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The file's digest from the cache, or hashed now (no lock held) and stored.
// None when the cache is poisoned or the file cannot be read.
std::optional<std::string> file_digest(const std::string& path, const ScanContext& context) {
    auto cached = find_fact(context.caches.file_hashes, path);
    if (!cached.ok()) return std::nullopt;
    if (*cached) return *cached;
    auto digest = sha256_file_hex(context.files, path);
    if (!digest) return std::nullopt;
    (void)context.caches.file_hashes.with([&](FileFactCaches::Hashes& hashes) {
        hashes.insert_or_assign(path, *digest);
        return true;
    });
    return digest;
}

bool digest_matches(const std::optional<std::string>& digest, const std::string& expected) {
    return digest && digest->size() == expected.size() && text::equals_ignore_ascii_case(*digest, expected);
}

bool signed_by_microsoft(const std::string& path, const ScanContext& context) {
    const auto verdict = find_fact(context.caches.ms_signatures, path);
    return verdict.ok() && verdict->value_or(false);
}

bool under_program_files(const std::string& path, const SystemRoots& roots) {
    return starts_with(path, roots.program_files + "\\") || starts_with(path, roots.program_files_x86 + "\\");
}

bool judge(const ProcessRow& row, const std::string& name, const ScanContext& context) {
    // Without a path nothing but the name could be tested, and any program
    // can take an essential or pinned name (explorer.exe, the client's own).
    if (!row.path) return false;
    const bool named_well = context.whitelist.essential.count(name) != 0 && context.whitelist.blocked.count(name) == 0;
    bool hash_ok = true;
    if (const auto pinned = context.whitelist.pinned_hashes.find(name); pinned != context.whitelist.pinned_hashes.end())
        hash_ok = digest_matches(file_digest(*row.path, context), pinned->second);

    const auto names = find_fact(context.caches.version_names, *row.path);
    const bool version_ok = version_names_agree(name, names.ok() ? *names : std::nullopt);
    if (!(named_well && hash_ok && version_ok)) return false;
    if (is_system_path(*row.path, context.roots)) return signed_by_microsoft(*row.path, context);
    return under_program_files(*row.path, context.roots);
}

}  // namespace

ScanWhitelist scan_whitelist(const std::set<std::string>& essential_names) {
    ScanWhitelist whitelist;
    for (const auto& name : essential_names) whitelist.essential.insert(text::to_lower(name));
    if (auto file = read_embedded_whitelist()) {
        for (const auto& name : file->blocked_windows) whitelist.blocked.insert(text::to_lower(name));
        for (auto& [name, digest] : lowercase_map_fold(file->hashes_windows, FoldValues::LowerCased))
            whitelist.pinned_hashes.emplace(name, digest);
    }
    return whitelist;
}

bool version_names_agree(const std::string& lowered_image_name, const std::optional<VersionNames>& names) {
    if (!names) return true;
    const std::string expected = normalize_image_name(lowered_image_name);
    bool agree = true;
    for (const auto* name : {&names->original_filename, &names->internal_name}) {
        if (name->empty()) continue;
        if (normalize_image_name(*name) == expected) return true;
        agree = false;
    }
    return agree;
}

std::vector<AppEntry> judge_rows(const std::vector<ProcessRow>& rows, const ScanContext& context) {
    std::vector<AppEntry> entries;
    std::unordered_map<std::string, std::size_t> entry_of_name;
    for (const auto& row : rows) {
        if (row.pid == context.own_pid) continue;
        std::string name = text::to_lower(row.image_name);
        const auto [known, first] = entry_of_name.try_emplace(name, entries.size());
        // A name already refused needs no further look; one allowed so far
        // must hold for every process of that name, or a renamed copy could
        // hide behind the genuine program.
        if (!first && !entries[known->second].is_allowed) continue;
        AppEntry entry{row.image_name, row.display, row.pid, judge(row, name, context)};
        if (first) {
            entries.push_back(std::move(entry));
        } else if (!entry.is_allowed) {
            entries[known->second] = std::move(entry);
        }
    }
    return entries;
}

}  // namespace orlix
