/*
 * Decides which file pickers a page gets: only the open-one and open-many modes, shown in the
 * toolkit's non-native read-only dialog, and only read access to single files through the file
 * system access API.
 */
#include "file_picker.h"

#include <QFileDialog>
#include <cstdio>

namespace orlix {

bool file_picker_allowed(QWebEnginePage::FileSelectionMode mode) {
    return mode == QWebEnginePage::FileSelectOpen || mode == QWebEnginePage::FileSelectOpenMultiple;
}

QStringList choose_files_in_toolkit_dialog(QWidget* parent, QWebEnginePage::FileSelectionMode mode) {
    if (!file_picker_allowed(mode)) {
        // Any refused mode other than save is logged as a folder picker.
        std::fprintf(stderr, "[Orlix] refused a page's %s picker\n",
                     mode == QWebEnginePage::FileSelectSave ? "save" : "folder");
        std::fflush(stderr);
        return {};
    }
    QFileDialog dialog(parent, QStringLiteral("Choose a file to upload"));
    // No shell behind it; read-only: no new folder, no rename, no delete.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode == QWebEnginePage::FileSelectOpenMultiple ? QFileDialog::ExistingFiles
                                                                      : QFileDialog::ExistingFile);
    // Cancel or close gives an empty list, which the page sees as no file chosen.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

void answer_file_access(QWebEngineFileSystemAccessRequest request) {
    // Accepted only for a file handle that asks for exactly read access; read with write, or any
    // directory handle, is rejected.
    if (request.handleType() == QWebEngineFileSystemAccessRequest::File &&
        request.accessFlags() == QWebEngineFileSystemAccessRequest::Read)
        return request.accept();
    request.reject();
}

}  // namespace orlix
