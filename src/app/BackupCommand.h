// Backup copies from the window: one made when the program closes, and
// "Восстановить из копии...".
#pragma once

#include <string>

class QWidget;

// Makes a copy of the storage folder when it changed since its last one (a
// progress window shows when it takes a while); a failure is told and the
// program closes all the same.
void BackUpOnClose(QWidget *owner, const std::string &storagePath);

// Asks for a copy (in the copies' folder) and a new or empty folder for it
// (proposed beside the current storage), restores it with a progress window
// and says how it went. Returns the new storage folder when the user wants
// to open it, "" otherwise.
std::string RestoreFromBackup(QWidget *owner, const std::string &currentStorage);
