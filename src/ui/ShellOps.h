// Handing files and folders to the desktop: a file opens in the program the
// desktop associates with it, a folder in the file browser. Both go through a
// file:// URL; no text ever reaches a shell. Neither waits; a desktop that
// cannot open the file or folder is reported to the user, and false returned.
#pragma once

#include <string>

class QWidget;

bool ShellOpenFile(QWidget *owner, const std::string &filePath, const std::string &workingFolder);
bool ShellExploreFolder(QWidget *owner, const std::string &folderPath);
