#pragma once
// Which top-level navigations the main web view may make: only the app's own
// schemes and hosts, and "localhost".

#include <QUrl>

namespace orlix {

// Logs "[Orlix] blocked top-level navigation to: URL" for a refused URL.
bool main_navigation_guard(const QUrl& url);

}  // namespace orlix
