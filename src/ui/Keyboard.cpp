/*
 * Binds F10 in a window to open the first usable menu of its menu bar. In an item view, the menu
 * key, Shift+F10 or a keyboard context-menu event calls the view's menu callback with a screen
 * point at the current item.
 */
#include "ui/Keyboard.h"

#include <QAbstractItemView>
#include <QAction>
#include <QKeyEvent>
#include <QMenuBar>
#include <QShortcut>

namespace {

class TContextMenuKeys : public QObject {
public:
    TContextMenuKeys(QAbstractItemView *view, std::function<void(const QPoint &)> show)
        : QObject(view), view_(view), show_(std::move(show))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the view's own events are handled here.
        if (watched != view_)
            return false;
        // The desktop may turn the menu key into a context menu event of its own.
        const bool menuEvent = event->type() == QEvent::ContextMenu &&
                               static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard;
        bool key = false;
        if (event->type() == QEvent::KeyPress) {
            const auto *press = static_cast<QKeyEvent *>(event);
            key = press->key() == Qt::Key_Menu ||
                  (press->key() == Qt::Key_F10 && press->modifiers() == Qt::ShiftModifier);
        }
        // Other events pass on. Matched ones are consumed, so the view does no handling of its own
        // for them.
        if (!menuEvent && !key)
            return false;
        const QModelIndex current = view_->currentIndex();
        QPoint at(0, 0);
        if (current.isValid()) {
            // The current item is scrolled into view first, so the menu opens at its visible
            // bottom-left corner.
            view_->scrollTo(current);
            at = view_->visualRect(current).bottomLeft();
        }
        // The point is in viewport coordinates and is mapped to the screen.
        show_(view_->viewport()->mapToGlobal(at));
        return true;
    }

private:
    QAbstractItemView *view_;
    std::function<void(const QPoint &)> show_;
};

} // namespace

void AddMenuBarKey(QWidget *window, QMenuBar *bar)
{
    auto *key = new QShortcut(QKeySequence(Qt::Key_F10), window);
    QObject::connect(key, &QShortcut::activated, bar, [bar] {
        // Takes the first menu that is both visible and enabled; if there is none, F10 does
        // nothing.
        for (QAction *action : bar->actions())
            if (action->isVisible() && action->isEnabled() && action->menu()) {
                bar->setFocus(Qt::ShortcutFocusReason);
                bar->setActiveAction(action);
                return;
            }
    });
}

void AddContextMenuKeys(QAbstractItemView *view, std::function<void(const QPoint &global)> show)
{
    // The filter's parent is the view, so it is destroyed together with the view.
    view->installEventFilter(new TContextMenuKeys(view, std::move(show)));
}
