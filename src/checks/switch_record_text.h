#pragma once
// The restore record's file text: the settings some client switched off while
// they were on, in the order the end of the exam restores them, and for each
// the clients that hold it off now, by the number of their own lock:
//
//   {"switched_off":["notifications","bluetooth"],
//    "held_by":{"notifications":[1,2],"bluetooth":[2]}}
//
// A record without "held_by" (as the first records were) lists settings that
// no living client holds off.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orlix::checks {

// In the order the end of the exam restores them.
enum class SwitchedOff { Notifications, ClipboardHistory, Bluetooth, Hypervisor };
using SwitchedOffSet = std::set<SwitchedOff>;

inline constexpr SwitchedOff kRestoreOrder[] = {SwitchedOff::Notifications, SwitchedOff::ClipboardHistory,
                                                SwitchedOff::Bluetooth, SwitchedOff::Hypervisor};

// A client's number: the one in the name of its own lock file, from 1.
using ClientNumber = unsigned;
using Holders = std::set<ClientNumber>;

// Each setting the record lists, with the clients that hold it off.
using RecordEntries = std::map<SwitchedOff, Holders>;

// "notifications", "clipboard_history", "bluetooth", "hypervisor".
std::string_view entry_name(SwitchedOff entry);

// The settings the entries list.
SwitchedOffSet settings_of(const RecordEntries& entries);

// The text above; "held_by" names only settings with holders.
std::string record_text(const RecordEntries& entries);

// The entries of a record's text. Setting names it does not know are
// skipped, and so are holders that are no client number. None when the text
// is not a record at all.
std::optional<RecordEntries> parse_record(std::string_view text);

}  // namespace orlix::checks
