/*
 * Gives the button that a tool bar or menu bar shows for items that do not fit a Russian name that
 * screen readers can speak.
 */
#include "ui/Accessibility.h"

#include <QToolButton>

void NameOverflowButton(QWidget *bar)
{
    for (const char *name : {"qt_toolbar_ext_button", "qt_menubar_ext_button"})
        if (auto *button = bar->findChild<QToolButton *>(QLatin1String(name), Qt::FindDirectChildrenOnly))
            button->setAccessibleName(QStringLiteral("Остальные кнопки"));
}
