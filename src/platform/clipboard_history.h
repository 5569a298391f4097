#pragma once
// The clipboard-history store (WinRT Windows.ApplicationModel.DataTransfer.Clipboard).

namespace orlix::platform {

class ClipboardHistoryStore {
public:
    virtual ~ClipboardHistoryStore() = default;
    // Clipboard.ClearHistory; false when it failed.
    virtual bool clear_history() = 0;
    // Lists the history (GetHistoryItemsAsync, waited for until the tools'
    // deadline, kBlockingPoolDeadline, and cancelled then) and deletes each
    // listed item by index from 0 until an item cannot be fetched. Errors are
    // swallowed: there is nothing a caller could do about them.
    virtual void delete_every_history_item() = 0;
};

}  // namespace orlix::platform
