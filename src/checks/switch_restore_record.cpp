#include "switch_restore_record.h"

#include <array>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "session/snapshot_files.h"
#include "session/snapshot_writer.h"
#include "text/utf8_path.h"

namespace orlix::checks {
namespace {

namespace fs = std::filesystem;

constexpr std::array kRestoreOrder = {SwitchedOff::Notifications, SwitchedOff::ClipboardHistory, SwitchedOff::Bluetooth,
                                      SwitchedOff::Hypervisor};

constexpr std::string_view kEntriesMember = "switched_off";

void report(std::string_view what, const fs::path& path, std::string_view cause) {
    const std::string name = text::utf8_of_path(path);
    std::fprintf(stderr, "[Orlix] %.*s %s: %.*s\n", static_cast<int>(what.size()), what.data(), name.c_str(),
                 static_cast<int>(cause.size()), cause.data());
}

// What the file holds: none when there is no file; an unreadable file
// holds nothing (`readable` false).
struct FileContent {
    bool exists = false;
    bool readable = false;
    SwitchedOffSet entries;
};

FileContent read_record(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    auto entries = parse_record(text.str());
    if (!entries) return {true, false, {}};
    return {true, true, std::move(*entries)};
}

// Replaces the file whole: a reader (the next start) finds the old record or
// the new one, never half of one.
bool write_record(const fs::path& path, const SwitchedOffSet& entries) {
    if (const auto folder = session::create_folders(path.parent_path()); !folder) {
        report("could not create the folder of", path, folder.error());
        return false;
    }
    std::error_code failure;
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << record_text(entries);
        out.close();
        if (!out) {
            report("could not write", temporary, "the write failed");
            fs::remove(temporary, failure);
            return false;
        }
    }
    fs::rename(temporary, path, failure);
    if (failure) {
        report("could not replace", path, failure.message());
        fs::remove(temporary, failure);
        return false;
    }
    return true;
}

void remove_record(const fs::path& path) {
    std::error_code failure;
    fs::remove(path, failure);
    if (failure) report("could not remove", path, failure.message());
}

}  // namespace

std::string_view entry_name(SwitchedOff entry) {
    switch (entry) {
    case SwitchedOff::Notifications: return "notifications";
    case SwitchedOff::ClipboardHistory: return "clipboard_history";
    case SwitchedOff::Bluetooth: return "bluetooth";
    case SwitchedOff::Hypervisor: return "hypervisor";
    }
    return "";
}

std::string record_text(const SwitchedOffSet& entries) {
    nlohmann::json names = nlohmann::json::array();
    for (const auto entry : kRestoreOrder)
        if (entries.contains(entry)) names.push_back(entry_name(entry));
    return nlohmann::json{{kEntriesMember, std::move(names)}}.dump();
}

std::optional<SwitchedOffSet> parse_record(std::string_view text) {
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    const auto names = document.find(kEntriesMember);
    if (names == document.end() || !names->is_array()) return std::nullopt;
    SwitchedOffSet entries;
    for (const auto& name : *names) {
        if (!name.is_string()) continue;
        for (const auto entry : kRestoreOrder)
            if (name.get<std::string>() == entry_name(entry)) entries.insert(entry);
    }
    return entries;
}

std::optional<fs::path> restore_record_path(Platform& platform) {
    const auto folder = session::app_data_folder(platform.folders().path(platform::KnownFolder::RoamingAppData));
    if (!folder) return std::nullopt;
    return *folder / std::string(kRestoreRecordFile);
}

void SwitchRestoreRecord::note(Platform& platform, SwitchedOff entry) {
    const auto path = restore_record_path(platform);
    std::unique_lock lock(mutex_);
    wait_for_recovery(lock);
    if (!path) return;
    auto content = read_record(*path);
    if (content.entries.contains(entry)) return;
    content.entries.insert(entry);
    // The switch acts even when its entry cannot be kept: the exam needs it
    // off, and the end of the exam still switches it on.
    write_record(*path, content.entries);
}

void SwitchRestoreRecord::clear(Platform& platform, SwitchedOff entry) {
    if (platform::client_closing()) return;
    const auto path = restore_record_path(platform);
    if (!path) return;
    std::lock_guard lock(mutex_);
    auto content = read_record(*path);
    if (!content.exists) return;
    if (content.readable && !content.entries.contains(entry)) return;
    content.entries.erase(entry);
    if (content.entries.empty())
        remove_record(*path);
    else
        write_record(*path, content.entries);
}

std::optional<SwitchedOffSet> SwitchRestoreRecord::hold_for_recovery(Platform& platform) {
    const auto path = restore_record_path(platform);
    if (!path) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto content = read_record(*path);
    if (!content.exists) return std::nullopt;
    if (!content.readable) report("restores nothing from the unreadable record", *path, "it is removed");
    recovering_ = true;
    return content.entries;
}

void SwitchRestoreRecord::finish_recovery(Platform& platform) {
    {
        std::lock_guard lock(mutex_);
        const auto path = restore_record_path(platform);
        if (path && !platform::client_closing()) {
            std::error_code ignored;
            if (fs::exists(*path, ignored)) remove_record(*path);
        }
        recovering_ = false;
    }
    recovered_.notify_all();
}

void SwitchRestoreRecord::wait_until_recovered() {
    std::unique_lock lock(mutex_);
    wait_for_recovery(lock);
}

void SwitchRestoreRecord::wait_for_recovery(std::unique_lock<std::mutex>& lock) {
    ++waiting_;
    recovered_.wait(lock, [this] { return !recovering_; });
    --waiting_;
}

std::size_t SwitchRestoreRecord::waiting_switch_offs() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

ClearedOnReturn::ClearedOnReturn(Platform& platform, SwitchedOff entry)
    : platform_(platform), entry_(entry), exceptions_at_start_(std::uncaught_exceptions()) {}

ClearedOnReturn::~ClearedOnReturn() {
    if (std::uncaught_exceptions() > exceptions_at_start_) return;
    SWITCH_RESTORE_RECORD.clear(platform_, entry_);
}

}  // namespace orlix::checks
