#include "switch_restore_record.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/file_replace.h"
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

// What the file holds: nothing when there is no file; an unreadable file
// holds nothing (`readable` false). A file that is there but cannot be opened
// is an error: its entries are unknown, not absent.
struct FileContent {
    bool exists = false;
    bool readable = false;
    SwitchedOffSet entries;
};

Result<FileContent> read_record(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code failure;
        if (fs::status(path, failure).type() == fs::file_type::not_found) return FileContent{};
        return Error{failure ? failure.message() : "it cannot be opened"};
    }
    std::stringstream text;
    text << in.rdbuf();
    auto entries = parse_record(text.str());
    if (!entries) return FileContent{true, false, {}};
    return FileContent{true, true, std::move(*entries)};
}

bool write_record(const fs::path& path, const SwitchedOffSet& entries) {
    if (const auto replaced = platform::replace_file(path, record_text(entries)); !replaced) {
        report("could not write", path, replaced.error());
        return false;
    }
    return true;
}

void remove_record(const fs::path& path) {
    if (const auto removed = platform::remove_file(path); !removed) report("could not remove", path, removed.error());
}

// Keeps an unreadable record under a name of its own, so that the record can
// start afresh without its bytes being lost; false when it stays in place.
bool set_aside(const fs::path& path) {
    const fs::path kept = path.parent_path() / std::string(kUnreadableRecordFile);
    std::error_code failure;
    fs::rename(path, kept, failure);
    if (failure) {
        report("could not set aside the unreadable record", path, failure.message());
        return false;
    }
    report("restores nothing from the unreadable record", path, "it is kept as " + text::utf8_of_path(kept));
    return true;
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
    const auto folder = session::app_data_folder(platform.folders().path(platform::KnownFolder::LocalAppData));
    if (!folder) return std::nullopt;
    return *folder / std::string(kRestoreRecordFile);
}

void SwitchRestoreRecord::recover_with(std::function<void(SwitchedOffSet)> recover) {
    std::lock_guard lock(mutex_);
    recover_ = std::move(recover);
}

void SwitchRestoreRecord::use(const fs::path& path) {
    if (locked_record_ == path) return;
    locked_record_ = path;
    lock_.reset();
    own_.clear();
}

bool SwitchRestoreRecord::owns(const fs::path& path) {
    if (lock_) return true;
    const fs::path lock_file = path.parent_path() / std::string(kRestoreRecordLockFile);
    if (const auto folder = session::create_folders(path.parent_path()); !folder) {
        report("could not create the folder of", path, folder.error());
        return false;
    }
    auto taken = platform::try_lock_file(lock_file);
    if (!taken) {
        report("leaves the record alone: could not lock", lock_file, taken.error());
        return false;
    }
    if (!*taken) {
        report("leaves the record alone: another client holds", lock_file, "it owns the record");
        return false;
    }
    lock_ = std::move(*taken);
    return true;
}

void SwitchRestoreRecord::take_over(std::unique_lock<std::mutex>& held, const fs::path& path,
                                    const SwitchedOffSet& switched_on) {
    auto content = read_record(path);
    if (!content) {
        report("could not take over the record", path, content.error());
        return;
    }
    if (content->exists && !content->readable && !set_aside(path)) return;
    SwitchedOffSet left;
    for (const auto entry : content->entries)
        if (!own_.contains(entry) && !switched_on.contains(entry)) left.insert(entry);
    SwitchedOffSet entries = left;
    entries.insert(own_.begin(), own_.end());
    if (!entries.empty())
        write_record(path, entries);
    else if (content->exists && content->readable)
        remove_record(path);
    if (left.empty() || !recover_) return;
    // As at start-up: switch-offs that look first wait, and those of the UI
    // thread supersede the restore of their setting.
    recovering_ = true;
    superseded_.clear();
    const auto recover = recover_;
    held.unlock();
    recover(std::move(left));
}

void SwitchRestoreRecord::note(Platform& platform, SwitchedOff entry) {
    const auto path = restore_record_path(platform);
    std::unique_lock lock(mutex_);
    if (recovering_) superseded_.insert(entry);
    // The switch acts even when its entry cannot be kept: the exam needs it
    // off, and the end of the exam still switches it on.
    if (!path) return;
    use(*path);
    own_.insert(entry);
    const bool held = lock_ != nullptr;
    if (!owns(*path)) return;
    if (!held) return take_over(lock, *path, {});
    auto content = read_record(*path);
    if (!content) {
        report("could not add an entry to the record", *path, content.error());
        return;
    }
    if (content->exists && !content->readable && !set_aside(*path)) return;
    if (content->entries.contains(entry)) return;
    content->entries.insert(entry);
    write_record(*path, content->entries);
}

void SwitchRestoreRecord::clear(Platform& platform, SwitchedOff entry) {
    if (platform::client_closing()) return;
    const auto path = restore_record_path(platform);
    if (!path) return;
    std::unique_lock lock(mutex_);
    if (recovering_ && superseded_.contains(entry)) return;
    use(*path);
    const bool switched_on_own = own_.erase(entry) > 0;
    const bool held = lock_ != nullptr;
    if (!owns(*path)) return;
    // A restore that switched nothing on leaves a gone client's entry to the
    // recovery.
    if (!held) return take_over(lock, *path, switched_on_own ? SwitchedOffSet{entry} : SwitchedOffSet{});
    auto content = read_record(*path);
    if (!content) {
        report("could not remove an entry from the record", *path, content.error());
        return;
    }
    if (!content->readable || !content->entries.contains(entry)) return;
    content->entries.erase(entry);
    if (content->entries.empty())
        remove_record(*path);
    else
        write_record(*path, content->entries);
}

std::optional<SwitchedOffSet> SwitchRestoreRecord::hold_for_recovery(Platform& platform) {
    const auto path = restore_record_path(platform);
    if (!path) return std::nullopt;
    std::lock_guard lock(mutex_);
    use(*path);
    if (!owns(*path)) return std::nullopt;
    const auto content = read_record(*path);
    if (!content) {
        report("restores nothing from the record", *path, content.error());
        return std::nullopt;
    }
    if (!content->exists) return std::nullopt;
    if (!content->readable) {
        set_aside(*path);
        return std::nullopt;
    }
    if (content->entries.empty()) {
        remove_record(*path);
        return std::nullopt;
    }
    recovering_ = true;
    superseded_.clear();
    return content->entries;
}

bool SwitchRestoreRecord::superseded(SwitchedOff entry) const {
    std::lock_guard lock(mutex_);
    return recovering_ && superseded_.contains(entry);
}

void SwitchRestoreRecord::finish_recovery() {
    {
        std::lock_guard lock(mutex_);
        recovering_ = false;
        superseded_.clear();
    }
    recovered_.notify_all();
}

void SwitchRestoreRecord::wait_until_recovered() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    recovered_.wait(lock, [this] { return !recovering_; });
    --waiting_;
}

std::size_t SwitchRestoreRecord::waiting_switch_offs() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

Status cleared_on_success(Platform& platform, SwitchedOff entry, Status restored) {
    if (restored) SWITCH_RESTORE_RECORD.clear(platform, entry);
    return restored;
}

}  // namespace orlix::checks
