// What a keyboard user reaches menus with, as on other desktops: F10 opens a
// window's menu bar, Shift+F10 and the menu key a list's context menu.
#pragma once

#include <functional>

class QAbstractItemView;
class QMenuBar;
class QPoint;
class QWidget;

// F10 in window opens the first menu of bar.
void AddMenuBarKey(QWidget *window, QMenuBar *bar);

// Shift+F10 and the menu key in view call show with the screen point below
// the current item (the view's top left corner when there is none), as a
// right click calls it with the point clicked.
void AddContextMenuKeys(QAbstractItemView *view, std::function<void(const QPoint &global)> show);
