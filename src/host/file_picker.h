#pragma once
// Which files a page may be given. The system's own dialog is a small file
// manager (on Windows: Explorer, with every drive, the network and a context
// menu that opens and runs files), so no page ever gets it: uploads go
// through the toolkit's read-only dialog, and pickers that let a page write or
// list the file system are refused.

#include <QStringList>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>

class QWidget;

namespace orlix {

// Whether a page may ask for files in this mode: opening one or several.
bool file_picker_allowed(QWebEnginePage::FileSelectionMode mode);

// The files picked in the toolkit's own dialog over `parent`; none when the
// mode is refused or the dialog is cancelled.
QStringList choose_files_in_toolkit_dialog(QWidget* parent, QWebEnginePage::FileSelectionMode mode);

// A page may read a file the candidate picked for it; it may neither write
// one nor reach a folder.
void answer_file_access(QWebEngineFileSystemAccessRequest request);

}  // namespace orlix
