// The command images, by number, shared by every window's menus and tool bars:
// 0 add, 1 edit, 2 descendant tree, 3 ancestor tree, 4 about, 5 remove, 6 folder.
#pragma once

#include <QIcon>

QIcon CommandImage(int index);
// The program's window icon.
QIcon ApplicationIcon();
