#pragma once
// Showing a file in the desktop's file manager: the freedesktop FileManager1 "ShowItems" call on
// the session bus, and when no file manager answers it, the file's folder opened through the
// workspace. Main thread; returns at once.

#include <QString>

#include <functional>

namespace FileManager {

// `outcome` hears later, on the main thread, whether a program showed it.
void showItem(const QString &path, std::function<void(bool shown)> outcome = {});

} // namespace FileManager
