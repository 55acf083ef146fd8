// Every control a screen reader reaches has a name it can say: the main
// window (and so the picker), the card editor with its panels, and the tree
// window, each walked through its real widgets.
#include "app/ViewerFrm.h"
#include "common/EditorFixture.h"
#include "editor/CardFrm.h"
#include "trees/TreeFrm.h"
#include "ui/Application.h"
#include "store/CardStore.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

namespace {

// The controls of the window without a name to say, as "class objectName".
QStringList Unnamed(QWidget &window)
{
    QStringList unnamed;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget) ||
                             qobject_cast<QPlainTextEdit *>(widget) || qobject_cast<QTextEdit *>(widget) ||
                             qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
                             qobject_cast<QAbstractItemView *>(widget);
        if (!control)
            continue;
        // A combo box's own line edit and list are named through the box; a
        // header is part of its list.
        if (qobject_cast<QComboBox *>(widget->parentWidget()) || qobject_cast<QHeaderView *>(widget))
            continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 %2").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                    widget->objectName());
    }
    return unnamed;
}

} // namespace

class TAccessibleNamesUiTest : public QObject {
    Q_OBJECT
private slots:
    void mainWindowAndPicker()
    {
        TStorage storage;
        storage.Card("A", [](TPersonRecord &r) { r.Surname = "Иванов"; });
        TFrmViewer window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList unnamed = Unnamed(window);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        QCOMPARE(window.LblSearch->buddy(), window.EdtSearch);
        window.SetPickerMode(true);
        unnamed = Unnamed(window);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    void editorWithItsPanels()
    {
        TStorage storage;
        TPersonRecord card = storage.Card("A", [](TPersonRecord &r) { r.Surname = "Иванов"; });
        QStringList unnamed{QStringLiteral("not run")};
        RunEditor(storage.Path(), card, [&](TFrmCard &form) { unnamed = Unnamed(form); });
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    void treeWindow()
    {
        TStorage storage;
        storage.Card("A", [](TPersonRecord &r) { r.Surname = "Иванов"; });
        TFrmTree tree(CardEditorWith(PickPerson));
        tree.BuildParentsTree(storage.Path(), "A");
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        const QStringList unnamed = Unnamed(tree);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TAccessibleNamesUiTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "AccessibleNamesUiTest.moc"
