// Handing files and folders to the desktop: a file opens in the program the
// desktop associates with it, a folder in the file browser. Both go through a
// file:// URL; no text ever reaches a shell. Neither waits nor reports.
#pragma once

#include <string>

class QWidget;

void ShellOpenFile(QWidget *owner, const std::string &filePath, const std::string &workingFolder);
void ShellExploreFolder(QWidget *owner, const std::string &folderPath);
