/*
 * Drives the family tree window through real mouse, keyboard and menu input over small card
 * storages written for each test, then checks what the view, the preview pane, the dialogs and the
 * files on disk show. Each test builds its window through ShowTree, which attaches a model checker
 * and shows it. Modal editors and tree windows opened by a command are handled by zero-delay
 * timers that run inside their event loops. Dialog requests go to a scripted TDialogs handler that
 * records them. Some tests also run the main window against the same storage, to check that it and
 * the tree window agree about renamed and removed cards.
 */
#include "trees/TreeFrm.h"

#include "ui/Application.h"
#include "list/CardList.h"
#include "ui/Dialogs.h"
#include "app/ViewerFrm.h"
#include "editor/CardFrm.h"
#include "frames/frmshowcard.h"
#include "trees/TreeFixture.h"
#include "trees/logic/TreeText.h"
#include "store/CardStore.h"
#include "store/Options.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <filesystem>
#include <functional>

namespace {

// A family of three generations: R, the parents F and M, F's parents FF and
// FM, M's father FF again (cousins married), and R's children C1 and C2.
void WriteThreeGenerations(const TTestFolder &folder)
{
    // Card identifiers double as surnames, so every item text is the identifier of the card it
    // shows. FF is reached both as F's and as M's father, so it occurs twice in R's ancestor tree.
    WriteCards(folder, {{"R", "F", "M", {"C1", "C2"}},
                        {"F", "FF", "FM", {"R"}},
                        {"M", "FF", "", {"R"}},
                        {"FF", "", "", {"F", "M"}},
                        {"FM", "", "", {"F"}},
                        {"C1", "R", "", {}},
                        {"C2", "R", "", {}}});
}

QString ItemText(const QModelIndex &index)
{
    // Display-role text of the item; for fixture cards it equals the card identifier.
    return index.data().toString();
}

// Builds the tree of root in the window and shows the window, its model
// checked on every change. The checker fetches nothing itself: the rows it
// checks are those the view asks for, so a test still sees how little of the
// tree is read, and the checker cannot begin an insertion inside the reset it
// is still checking (which it reports against the model).
bool ShowTree(TFrmTree &window, const TTestFolder &folder, const std::string &root,
              TTreeKind kind = TTreeKind::Parents)
{
    // Looks for an existing tester so that building a second tree in the same window, as the
    // closing test does, does not attach two checkers to one model. The tester is parented to the
    // window and goes with it.
    if (!window.findChild<QAbstractItemModelTester *>()) {
        auto *tester = new QAbstractItemModelTester(window.TrVwModel,
                                                    QAbstractItemModelTester::FailureReportingMode::QtTest, &window);
        // With fetchMore off, the tester only touches rows that are already loaded, so the number
        // of reads stays the one the view causes.
        tester->setUseFetchMore(false);
    }
    if (kind == TTreeKind::Parents)
        window.BuildParentsTree(folder.Storage(), root);
    else
        window.BuildChildrenTree(folder.Storage(), root);
    window.show();
    // Returns false if the window is never exposed; callers wrap the call in QVERIFY, so the test
    // stops there.
    return QTest::qWaitForWindowExposed(&window);
}

void ClickItem(TFrmTree &window, const QModelIndex &index, Qt::MouseButton button = Qt::LeftButton)
{
    // Clicks the centre of the item's rectangle in viewport coordinates, so the item must already
    // be laid out and visible for the click to hit it.
    QTest::mouseClick(window.TrVw->viewport(), button, {}, window.TrVw->visualRect(index).center());
}

// Lets the card editor, once it is open, be handled by answer.
void WhenEditorOpens(const std::function<void(TFrmCard &)> &answer)
{
    // A zero-delay timer fires only once an event loop runs, and that loop is the one the modal
    // editor starts. If no TFrmCard is modal at that moment, answer is never called, so callers
    // check a flag or a captured value afterwards.
    QTimer::singleShot(0, [answer] {
        if (auto *editor = qobject_cast<TFrmCard *>(QApplication::activeModalWidget()))
            answer(*editor);
    });
}

// Every request to a dialog, answered by a script.
struct TDialogs {
    // Every request in the order it arrived; tests index into it to check kinds and texts.
    std::vector<TDialogRequest> Requests;
    // Path given back to save dialogs; when it is left empty, the tests treat the dialog as
    // cancelled.
    QString SavePath;
    // Answer to every question; false stands for the user declining.
    bool Yes = false;

    TDialogs()
    {
        // Replaces the program-wide handler, so only one TDialogs should be alive at a time. The
        // lambda captures this, which is why the destructor resets the handler before the object
        // goes.
        SetDialogHandler([this](const TDialogRequest &request) {
            Requests.push_back(request);
            TDialogAnswer answer;
            answer.Path = SavePath;
            answer.Yes = Yes;
            return answer;
        });
    }
    ~TDialogs() { SetDialogHandler({}); }
};

}  // namespace

// Each private slot is one test case; QtTest runs them in declaration order, and all of them share
// the application object created in main.
class TreeFrmUiTest : public QObject {
    Q_OBJECT
private slots:
    void opensAtOnceAndReadsRelativesWhenExpanded();
    void selectionExpandsAndThePreviewFollows();
    void doubleClickEditsWithoutOpeningOrClosing();
    void rightClickSelectsAndOffersTheEditCommand();
    void toolTipsForTextsThatDoNotFit();
    void savesTheTreeAsAPlainTextFile();
    void largeTreeIsSavedCompactOnlyWhenTheUserAgrees();
    void editRenamingTheFolderUpdatesThatNodeOnly();
    void mainWindowOpensTheTreesOfTheSelectedCard();
    void mainWindowRowFollowsAFolderRenamedFromTheTree();
    void unreadableCardMetWhileOpeningIsReported();
    void eightyGenerationsFitAndTheColumnFollowsTheWindow();
    void escapeOrTheFileMenuClosesTheWindow();
    void removeFromTheTreeWindow();
    void removingTheTreesOwnPersonEmptiesIt();
};

// The 100-generation pedigree comes from 201 cards, so the window can open quickly only if it
// reads a node's parents when that node is first opened.
void TreeFrmUiTest::opensAtOnceAndReadsRelativesWhenExpanded()
{
    // 2^101 - 1 nodes in full.
    TTestFolder folder;
    WriteCollapsedPedigree(folder, 100);
    TFrmTree window(CardEditorWith(PickPerson));
    QVERIFY(ShowTree(window, folder, "R"));

    QAbstractItemModel *model = window.TrVw->model();
    QCOMPARE(model->rowCount(), 1);
    QModelIndex node = model->index(0, 0);
    QCOMPARE(ItemText(node), QStringLiteral("R"));
    QVERIFY(model->hasChildren(node));
    QVERIFY(!window.TrVw->isExpanded(node));
    // hasChildren already answered yes, yet the root's parents have not been built.
    QVERIFY(!window.Tree().Root()->ChildrenBuilt);

    // Down the mothers' line to the top, each step by the keyboard.
    window.TrVw->setFocus();
    window.TrVw->setCurrentIndex(node);
    for (int generation = 1; generation <= 100; ++generation) {
        // Right on a closed item opens it, which reads the two parents Fk and Mk, so each step
        // reads one pair of cards and not a subtree.
        QTest::keyClick(window.TrVw, Qt::Key_Right);  // open
        QCOMPARE(model->rowCount(node), 2);
        // Row 1 is the mother; the father at row 0 stays closed.
        node = model->index(1, 0, node);
        window.TrVw->setCurrentIndex(node);
        QCOMPARE(ItemText(node), QStringLiteral("M%1").arg(generation));
    }
    // M100 has empty Father and Mother, so the last node reports no children.
    QVERIFY(!model->hasChildren(node));

    // "*" would open all 2^100 nodes under the root's open father.
    const QModelIndex father = model->index(0, 0, model->index(0, 0));
    // Making F1 current opens it, because selection expands an item.
    window.TrVw->setCurrentIndex(father);
    QVERIFY(window.TrVw->isExpanded(father));
    QTest::keyClick(window.TrVw, Qt::Key_Asterisk);
    // After the key press, F1's first parent F2 must still be closed, so the whole subtree was not
    // expanded.
    QVERIFY(!window.TrVw->isExpanded(model->index(0, 0, father)));
}

void TreeFrmUiTest::selectionExpandsAndThePreviewFollows()
{
    TTestFolder folder;
    WriteThreeGenerations(folder);
    TFrmTree window(CardEditorWith(PickPerson));
    QVERIFY(ShowTree(window, folder, "FF", TTreeKind::Children));
    // Nothing is selected yet, so the preview is empty.
    QCOMPARE(window.FrmCrdShw->Caption(), QString());

    QAbstractItemModel *model = window.TrVw->model();
    const QModelIndex root = model->index(0, 0);
    // The click selects the root, which both opens it and loads FF into the preview.
    ClickItem(window, root);
    QVERIFY(window.TrVw->isExpanded(root));
    QCOMPARE(window.FrmCrdShw->Caption(), QStringLiteral("FF"));

    // FF's children F and M; R under both, with its children.
    const QModelIndex m = model->index(1, 0, root);
    QCOMPARE(ItemText(m), QStringLiteral("M"));
    ClickItem(window, m);
    QCOMPARE(window.FrmCrdShw->Caption(), QStringLiteral("M"));
    const QModelIndex r = model->index(0, 0, m);
    // Down moves from M to its first child R, and the selection alone opens R.
    QTest::keyClick(window.TrVw, Qt::Key_Down);
    QCOMPARE(window.TrVw->currentIndex(), r);
    QVERIFY(window.TrVw->isExpanded(r));
    QCOMPARE(window.FrmCrdShw->Caption(), QStringLiteral("R"));
    QCOMPARE(ItemText(model->index(1, 0, r)), QStringLiteral("C2"));
    // The other branch stays closed and unread.
    QVERIFY(!window.TrVw->isExpanded(model->index(0, 0, root)));
    // F was never opened, so its children were never read and it reports zero rows.
    QCOMPARE(model->rowCount(model->index(0, 0, root)), 0);
}

void TreeFrmUiTest::doubleClickEditsWithoutOpeningOrClosing()
{
    TTestFolder folder;
    WriteThreeGenerations(folder);
    TFrmTree window(CardEditorWith(PickPerson));
    QVERIFY(ShowTree(window, folder, "R"));
    QAbstractItemModel *model = window.TrVw->model();
    const QModelIndex root = model->index(0, 0);
    window.TrVw->expand(root);
    const QModelIndex father = model->index(0, 0, root);

    // Nothing selected: the command does nothing.
    window.ActnCardEdit->trigger();
    // With no current item, the edit action opens no modal editor.
    QVERIFY(!QApplication::activeModalWidget());

    QString edited;
    WhenEditorOpens([&](TFrmCard &editor) {
        edited = editor.EdtPersonID->text();
        editor.reject();
    });
    const QPoint centre = window.TrVw->visualRect(father).center();
    QTest::mouseClick(window.TrVw->viewport(), Qt::LeftButton, {}, centre);
    // The state after the single click is recorded so the double click can be compared with it;
    // QTreeView's default double-click handling would toggle it.
    const bool openAfterClick = window.TrVw->isExpanded(father);
    QTest::mouseDClick(window.TrVw->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(edited, QStringLiteral("F"));
    QCOMPARE(window.TrVw->isExpanded(father), openAfterClick);
    QVERIFY(openAfterClick);  // selecting opened it; the double click left it so
}

void TreeFrmUiTest::rightClickSelectsAndOffersTheEditCommand()
{
    TTestFolder folder;
    WriteThreeGenerations(folder);
    TFrmTree window(CardEditorWith(PickPerson));
    QVERIFY(ShowTree(window, folder, "R"));
    QAbstractItemModel *model = window.TrVw->model();
    window.TrVw->expand(model->index(0, 0));
    const QModelIndex mother = model->index(1, 0, model->index(0, 0));

    // Read and closed once the menu is up.
    QStringList offered;
    // QMenu::exec blocks in its own loop, so a 5 ms polling timer finds the popup from inside it,
    // reads the action texts without mnemonic ampersands, and closes it.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            watch.stop();
            for (QAction *action : menu->actions())
                offered << QString(action->text()).remove(QLatin1Char('&'));
            menu->close();
        }
    });
    watch.start(5);
    const QPoint centre = window.TrVw->visualRect(mother).center();
    // The right click selects M; the menu itself is then requested by a context-menu event sent at
    // the same point.
    QTest::mouseClick(window.TrVw->viewport(), Qt::RightButton, {}, centre);
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre, window.TrVw->viewport()->mapToGlobal(centre));
    QApplication::sendEvent(window.TrVw->viewport(), &event);
    // QTRY_VERIFY keeps the event loop running until the polling timer has read the menu, or until
    // its timeout runs out.
    QTRY_VERIFY(!offered.isEmpty());
    QCOMPARE(window.SelectedNode()->Identifier, "M");
    QCOMPARE(window.FrmCrdShw->Caption(), QStringLiteral("M"));
    // Exactly two commands, in this order: edit the card, and remove it from the storage.
    QCOMPARE(offered, (QStringList{QStringLiteral("Редактировать карточку"), QStringLiteral("Убрать из картотеки")}));
}

void TreeFrmUiTest::toolTipsForTextsThatDoNotFit()
{
    TTestFolder folder;
    const std::string longName(120, 'W');
    // F is first written as an empty card and then overwritten with the 120-character surname, so
    // only the father's item carries the long text.
    WriteCards(folder, {{"R", "F", "", {}}, {"F"}});
    TTestFolder::WriteBytes(folder.Storage() + "/F/person.ini", "[Main]\r\nSurname=" + longName + "\r\n");
    TFrmTree window(CardEditorWith(PickPerson));
    QVERIFY(ShowTree(window, folder, "R"));
    QAbstractItemModel *model = window.TrVw->model();
    window.TrVw->expand(model->index(0, 0));
    const QModelIndex root = model->index(0, 0);
    const QModelIndex father = model->index(0, 0, root);

    auto tipAt = [&](const QModelIndex &index) {
        QToolTip::hideText();
        // Probes 60 px into the item and 3 px down, inside the text of both rows. The previous tip
        // is hidden first, so isVisible reflects only this event.
        const QPoint pos = window.TrVw->visualRect(index).topLeft() + QPoint(60, 3);
        QHelpEvent help(QEvent::ToolTip, pos, window.TrVw->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(window.TrVw->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // "R" fits, so it gets no tip.
    QCOMPARE(tipAt(root), QString());
    QCOMPARE(tipAt(father), QString::fromStdString(longName));
    // The line can be scrolled to.
    QVERIFY(window.TrVw->horizontalScrollBar()->maximum() >= window.TrVw->fontMetrics().horizontalAdvance(
                                                                 QString::fromStdString(longName)) -
                                                             window.TrVw->viewport()->width());
}

void TreeFrmUiTest::savesTheTreeAsAPlainTextFile()
{
    TTestFolder folder;
    WriteCards(folder, {{"R", "F", "M", {}}, {"F", "FF", "", {}}, {"FF"}, {"M"}});
    TFrmTree window(CardEditorWith(PickPerson));
    QVERIFY(ShowTree(window, folder, "R"));
    TDialogs dialogs;

    // Cancelled: nothing is written.
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    // An empty SavePath cancels: there is one request, and the test folder still holds only its
    // two entries.
    QCOMPARE(dialogs.Requests.size(), std::size_t(1));
    QCOMPARE(dialogs.Requests[0].Kind, TDialogKind::SaveFile);
    QCOMPARE(dialogs.Requests[0].Title, QStringLiteral("Сохранить дерево"));
    QCOMPARE(dialogs.Requests[0].Filter, QStringLiteral("Простой текстовый файл (*.txt)"));
    QCOMPARE(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);  // data, storage

    // A name without extension gets ".txt"; an existing file is replaced without a question.
    dialogs.SavePath = QString::fromStdString(folder.Path() + "/дерево");
    const std::string path = folder.Path() + "/дерево.txt";
    TTestFolder::WriteBytes(path, "old content, longer than the tree");
    // The first File menu entry is the same save command that Ctrl+S triggers.
    window.miFile->actions().front()->trigger();
    QCOMPARE(dialogs.Requests.size(), std::size_t(2));
    // None of the old, longer content is left, so the file is truncated and not overwritten in
    // place. Each level adds one tab, and lines end in CRLF.
    QCOMPARE(TTestFolder::ReadBytes(path), "R\r\n\tF\r\n\t\tFF\r\n\tM\r\n");

    // A file that cannot be written: the user hears why.
    dialogs.SavePath = QString::fromStdString(folder.Path() + "/missing/tree.txt");
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    // Request three is the save dialog and request four the error.
    QCOMPARE(dialogs.Requests.size(), std::size_t(4));
    QCOMPARE(dialogs.Requests[3].Kind, TDialogKind::Error);
    QVERIFY(dialogs.Requests[3].Text.contains(QStringLiteral("missing/tree.txt")));
}

void TreeFrmUiTest::largeTreeIsSavedCompactOnlyWhenTheUserAgrees()
{
    TTestFolder folder;
    // 20 generations give 2^21 − 1 = 2,097,151 lines, above the one-million limit quoted in the
    // question.
    WriteCollapsedPedigree(folder, 20);  // 2,097,151 lines in full
    TFrmTree window(CardEditorWith(PickPerson));
    // The window is not shown: saving works on the built tree alone.
    window.BuildParentsTree(folder.Storage(), "R");
    TDialogs dialogs;
    dialogs.SavePath = QString::fromStdString(folder.Path() + "/tree.txt");
    const std::string path = folder.Path() + "/tree.txt";

    window.ActnFileSave->trigger();
    // The save dialog comes first, then the question about the compact form. With Yes false the
    // answer is no, and nothing is written.
    QCOMPARE(dialogs.Requests.size(), std::size_t(2));
    QCOMPARE(dialogs.Requests[1].Kind, TDialogKind::Question);
    // The numbers are grouped with no-break spaces.
    QCOMPARE(dialogs.Requests[1].Text,
             QStringLiteral("Полное дерево заняло бы 2\u00A0097\u00A0151 строку, а целиком записывается не больше "
                            "1\u00A0000\u00A0000 строк.\n\nЗаписать сокращённое дерево? В нём ветвь каждого человека "
                            "записана один раз, а при повторе после имени стоит «(см. выше)»."));
    QVERIFY(!std::filesystem::exists(path));

    dialogs.Yes = true;
    window.ActnFileSave->trigger();
    const std::string text = TTestFolder::ReadBytes(path);
    // F1's branch comes first and is written in full, so F2 and M2 appear there. Under M1 the same
    // two cards repeat, each written only as a name followed by the marker.
    QVERIFY(text.starts_with("R\r\n\tF1\r\n\t\tF2\r\n"));
    QVERIFY(text.ends_with("\tM1\r\n\t\tF2 (см. выше)\r\n\t\tM2 (см. выше)\r\n"));
}

void TreeFrmUiTest::editRenamingTheFolderUpdatesThatNodeOnly()
{
    TTestFolder folder;
    WriteThreeGenerations(folder);
    // Options is global, so this setting stays in force for the tests that run after this one.
    Options.AutoRename = false;
    TFrmTree window(CardEditorWith(PickPerson));
    QVERIFY(ShowTree(window, folder, "R"));
    QAbstractItemModel *model = window.TrVw->model();
    const QModelIndex root = model->index(0, 0);
    window.TrVw->expand(root);
    const QModelIndex father = model->index(0, 0, root);
    const QModelIndex mother = model->index(1, 0, root);
    window.TrVw->expand(father);
    window.TrVw->expand(mother);
    // FF occurs twice, under F here and under M; only this item is edited.
    const QModelIndex grandfather = model->index(0, 0, father);  // FF, also M's father
    window.TrVw->setCurrentIndex(grandfather);

    // The user gives FF's card a new folder name in the editor.
    bool edited = false;
    WhenEditorOpens([&](TFrmCard &editor) {
        editor.EdtPersonID->setText(QStringLiteral("Дед"));
        editor.SetSurname("Дедушка");
        editor.BtnOK->click();
        edited = true;
    });
    // The action edits the current item. The editor runs modally and is answered by the callback
    // queued above.
    window.ActnCardEdit->trigger();
    QVERIFY(edited);
    QVERIFY(std::filesystem::is_directory(folder.Storage() + "/Дед"));

    // The edited node now carries the new folder name and shows the new surname.
    QCOMPARE(window.TrVwModel->NodeOf(grandfather)->Identifier, "Дед");
    QCOMPARE(ItemText(grandfather), QStringLiteral("Дедушка"));
    // The preview shows the card as saved.
    QCOMPARE(window.FrmCrdShw->Caption(), QStringLiteral("Дедушка"));
    const QModelIndex other = model->index(0, 0, mother);
    // The second FF item keeps its identifier and text, yet it still reaches the renamed card, as
    // the end of the test shows.
    QCOMPARE(window.TrVwModel->NodeOf(other)->Identifier, "FF");
    QCOMPARE(ItemText(other), QStringLiteral("FF"));
    QCOMPARE(ItemText(father), QStringLiteral("F"));

    // A second edit of that item reads the card from its new folder.
    QString shown;
    WhenEditorOpens([&](TFrmCard &editor) {
        shown = editor.EdtPersonID->text();
        editor.reject();
    });
    window.ActnCardEdit->trigger();
    QCOMPARE(shown, QStringLiteral("Дед"));

    // The other FF item keeps its text, but it stands for the same card:
    // the preview and the editor find the card in its new folder.
    window.TrVw->setCurrentIndex(other);
    QCOMPARE(window.FrmCrdShw->Caption(), QStringLiteral("Дедушка"));
    shown.clear();
    WhenEditorOpens([&](TFrmCard &editor) {
        shown = editor.EdtPersonID->text();
        editor.reject();
    });
    window.ActnCardEdit->trigger();
    QCOMPARE(shown, QStringLiteral("Дед"));
}

void TreeFrmUiTest::mainWindowOpensTheTreesOfTheSelectedCard()
{
    TTestFolder folder;
    WriteThreeGenerations(folder);
    std::filesystem::create_directories(folder.OptionsFolder());
    // The viewer reads its storage path from this options.ini.
    TTestFolder::WriteBytes(folder.OptionsFolder() + "options.ini", "[Storage]\r\nPath=" + folder.Storage() + "\r\n");
    TFrmViewer viewer;
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // No row is current yet, so both tree commands are disabled.
    QVERIFY(!viewer.ActnTreeParents->isEnabled());
    QVERIFY(!viewer.ActnTreeChildren->isEnabled());

    int row = 0;
    // Finds M's row by identifier, because the row order is up to the viewer.
    while (row < viewer.RowCount() && viewer.RowIdentifier(row) != "M")
        ++row;
    viewer.LstVw->setCurrentIndex(viewer.LstVwModel->index(row, 0));

    // Both commands must work in picker mode as well as in normal mode.
    for (bool picker : {false, true}) {
        viewer.SetPickerMode(picker);
        QVERIFY(viewer.ActnTreeParents->isEnabled());
        QVERIFY(viewer.ActnTreeChildren->isEnabled());
        for (QAction *command : {viewer.ActnTreeParents, viewer.ActnTreeChildren}) {
            QStringList seen;
            // The tree window runs modally. This callback, queued before the trigger, runs inside
            // its loop: it opens the root, records the title, the root text and the first child,
            // checks who owns the window, and closes it so the trigger returns.
            QTimer::singleShot(0, [&] {
                if (auto *tree = qobject_cast<TFrmTree *>(QApplication::activeModalWidget())) {
                    QAbstractItemModel *model = tree->TrVw->model();
                    tree->TrVw->expand(model->index(0, 0));
                    seen << tree->windowTitle() << ItemText(model->index(0, 0)) << ItemText(model->index(0, 0, model->index(0, 0)));
                    if (tree->parentWidget() != &viewer)
                        seen << QStringLiteral("not owned by the main window");
                    tree->close();
                }
            });
            command->trigger();
            // In the ancestor tree M's first child is its father FF; in the descendant tree it is
            // R.
            if (command == viewer.ActnTreeParents)
                QCOMPARE(seen, (QStringList{QStringLiteral("Древо предков. M"), QStringLiteral("M"), QStringLiteral("FF")}));
            else
                QCOMPARE(seen, (QStringList{QStringLiteral("Древо потомков. M"), QStringLiteral("M"), QStringLiteral("R")}));
        }
    }
}

void TreeFrmUiTest::mainWindowRowFollowsAFolderRenamedFromTheTree()
{
    TTestFolder folder;
    WriteThreeGenerations(folder);
    std::filesystem::create_directories(folder.OptionsFolder());
    TTestFolder::WriteBytes(folder.OptionsFolder() + "options.ini", "[Storage]\r\nPath=" + folder.Storage() + "\r\n");
    Options.AutoRename = false;
    TFrmViewer viewer;
    auto rowOf = [&](const std::string &identifier) {
        for (int row = 0; row < viewer.RowCount(); ++row)
            if (viewer.RowIdentifier(row) == identifier)
                return row;
        return -1;
    };
    // The row count and F's row are taken before the edit, and the count must stay the same
    // afterwards.
    const int rows = viewer.RowCount();
    const int father = rowOf("F");
    viewer.LstVw->setCurrentIndex(viewer.LstVwModel->index(rowOf("R"), 0));

    // In R's ancestor tree the user gives F's card a new folder name.
    bool edited = false;
    // Runs inside the modal tree window: it opens R, selects its father F, queues the editor's
    // answer and edits. Closing the tree then lets the viewer's trigger return.
    QTimer::singleShot(0, [&] {
        auto *tree = qobject_cast<TFrmTree *>(QApplication::activeModalWidget());
        if (!tree)
            return;
        QAbstractItemModel *model = tree->TrVw->model();
        tree->TrVw->expand(model->index(0, 0));
        tree->TrVw->setCurrentIndex(model->index(0, 0, model->index(0, 0)));
        WhenEditorOpens([&](TFrmCard &editor) {
            editor.EdtPersonID->setText(QStringLiteral("Отец"));
            editor.SetSurname("Новый");
            editor.BtnOK->click();
            edited = true;
        });
        tree->ActnCardEdit->trigger();
        tree->close();
    });
    viewer.ActnTreeParents->trigger();
    QVERIFY(edited);
    QVERIFY(std::filesystem::is_directory(folder.Storage() + "/Отец"));

    // The row keeps its texts until the list is read again, but it stands
    // for the card in its new folder: the refresh shows the edited card.
    QCOMPARE(viewer.RowIdentifier(father), std::string("Отец"));
    QCOMPARE(viewer.LstVwModel->index(father, ColumnSurname).data().toString(), QStringLiteral("F"));
    // Clicking a column header reads the list again. The row is then found under the new folder
    // name, with the surname typed in the editor.
    viewer.LstVwColumnClick(ColumnDisplay);
    QCOMPARE(viewer.RowCount(), rows);
    const int refreshed = rowOf("Отец");
    QVERIFY(refreshed >= 0);
    QCOMPARE(viewer.LstVwModel->index(refreshed, ColumnSurname).data().toString(), QStringLiteral("Новый"));
}

void TreeFrmUiTest::unreadableCardMetWhileOpeningIsReported()
{
    // F's person.ini is a folder: reading it fails. The view asks for F's
    // children in the middle of its own work; the error must reach the user
    // afterwards, and the tree stay usable.
    TTestFolder folder;
    WriteCards(folder, {{"R", "F", "M", {}}, {"M"}});
    // F's folder gets a directory named person.ini, so reading the card fails while M reads
    // normally.
    std::filesystem::create_directories(folder.Storage() + "/F/person.ini");
    TFrmTree window(CardEditorWith(PickPerson));
    QVERIFY(ShowTree(window, folder, "R"));
    TDialogs dialogs;
    QAbstractItemModel *model = window.TrVw->model();
    const QModelIndex root = model->index(0, 0);
    ClickItem(window, root);
    // The error is shown only after the view's own work ends, so the test waits for it with QTRY.
    QTRY_COMPARE(dialogs.Requests.size(), std::size_t(1));
    QCOMPARE(dialogs.Requests[0].Kind, TDialogKind::Error);
    QVERIFY(dialogs.Requests[0].Text.contains(QStringLiteral("/F/person.ini")));
    // After the failed read, R shows no children at all, neither F nor M.
    QCOMPARE(model->rowCount(root), 0);
    QVERIFY(!model->hasChildren(root));

    // Once the card can be read, a new tree shows it.
    std::filesystem::remove(folder.Storage() + "/F/person.ini");
    // A fresh tree is built in the same window, and the tester attached by ShowTree keeps checking
    // it.
    window.BuildParentsTree(folder.Storage(), "R");
    ClickItem(window, model->index(0, 0));
    QCOMPARE(model->rowCount(model->index(0, 0)), 2);
    // Reading the repaired card makes no further dialog request.
    QCOMPARE(dialogs.Requests.size(), std::size_t(1));
}

// The application object of the program: it reports exceptions that leave an
// event handler.
void TreeFrmUiTest::eightyGenerationsFitAndTheColumnFollowsTheWindow()
{
    TTestFolder folder;
    std::vector<TFixtureCard> cards;
    // G0 to G80, each card with the next one as its father: 81 cards in a single line of descent.
    for (int k = 0; k <= 80; ++k)
        cards.push_back({"G" + std::to_string(k), k < 80 ? "G" + std::to_string(k + 1) : "", "", {}});
    WriteCards(folder, cards);
    TFrmTree window(CardEditorWith(PickPerson));
    // The size is set before the window is shown; it is the first of the two sizes checked below.
    window.resize(1400, 900);
    QVERIFY(ShowTree(window, folder, "G0"));
    QModelIndex deepest = window.TrVw->model()->index(0, 0);
    for (int level = 1; level <= 80; ++level) {
        window.TrVw->expand(deepest);
        deepest = window.TrVw->model()->index(0, 0, deepest);
        QVERIFY(deepest.isValid());
    }
    QCOMPARE(deepest.data().toString(), QStringLiteral("G80"));
    // The 81st line is read where it is, without scrolling sideways.
    window.TrVw->scrollTo(deepest);
    // The 80 levels of indentation still leave G80's text inside the viewport, so scrollTo does
    // not scroll sideways.
    QCOMPARE(window.TrVw->horizontalScrollBar()->value(), 0);
    QVERIFY(window.TrVw->visualRect(deepest).left() + window.TrVw->fontMetrics().horizontalAdvance(QStringLiteral("G80")) <
            window.TrVw->viewport()->width());

    // The one column is as wide as the view, and follows it.
    for (const QSize size : {QSize(1400, 900), QSize(1900, 900)}) {
        window.resize(size);
        // QTRY waits until the resize is laid out; the header section then matches the viewport's
        // width.
        QTRY_COMPARE(window.TrVw->header()->sectionSize(0), window.TrVw->viewport()->width());
    }
}

void TreeFrmUiTest::escapeOrTheFileMenuClosesTheWindow()
{
    TTestFolder folder;
    WriteThreeGenerations(folder);
    TFrmTree window(CardEditorWith(PickPerson));
    QVERIFY(ShowTree(window, folder, "R"));
    window.TrVw->setFocus();
    QTest::keyClick(window.TrVw, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    // Escape hides the window and empties its model.
    QCOMPARE(window.TrVwModel->rowCount(), 0);  // closing clears the tree

    // The same window can show a tree again after it was closed.
    QVERIFY(ShowTree(window, folder, "R"));
    QStringList items;
    for (QAction *item : window.miFile->actions())
        if (!item->isSeparator())
            items << QString(item->text()).remove(QLatin1Char('&'));
    // With separators skipped, the menu holds exactly save and close, with close last.
    QCOMPARE(items, QStringList({QStringLiteral("Сохранить дерево..."), QStringLiteral("Закрыть")}));
    window.miFile->actions().back()->trigger();
    QVERIFY(!window.isVisible());
}

int main(int argc, char **argv)
{
    // The program's own application class runs the tests in place of a plain QApplication.
    TApplication app(argc, argv);
    TreeFrmUiTest test;
    // argc and argv go to qExec, so QtTest's command-line options apply.
    return QTest::qExec(&test, argc, argv);
}
#include "TreeFrmUiTest.moc"

// Del in the tree window removes the selected person as the main window does:
// the question names the card, the folder goes to the trash, no card names it,
// the tree is read again without it and the main window's row goes too.
void TreeFrmUiTest::removeFromTheTreeWindow()
{
    TTestFolder folder;
    WriteThreeGenerations(folder);
    const std::string storage = folder.Storage();
    TFrmViewer main;
    // A main window over the same storage, loaded but never shown, so that its row for M can be
    // checked after the removal from the tree.
    main.SetStoragePath(storage);
    main.LoadCardList();
    TFrmTree window(CardEditorWith(PickPerson));
    QVERIFY(ShowTree(window, folder, "R"));
    QAbstractItemModel *model = window.TrVw->model();
    window.TrVw->expand(model->index(0, 0));
    window.TrVw->setCurrentIndex(model->index(1, 0, model->index(0, 0)));  // M
    QCOMPARE(window.SelectedNode()->Identifier, "M");

    TDialogs dialogs;
    dialogs.Yes = true;
    window.TrVw->setFocus();
    // Delete is pressed in the tree view, and the question is answered yes.
    QTest::keyClick(window.TrVw, Qt::Key_Delete);
    QCOMPARE(dialogs.Requests.size(), std::size_t(1));
    QCOMPARE(dialogs.Requests[0].Text, QStringLiteral("Убрать карточку «M» из картотеки?"));
    // M's folder leaves the storage and ends up in the test folder's trash.
    QVERIFY(!std::filesystem::exists(storage + "/M"));
    QVERIFY(std::filesystem::exists(folder.Path() + "/data/Trash/files/M/person.ini"));
    // Links to M are dropped from other cards: R's mother is now empty, and FF's children list
    // keeps only F.
    QCOMPARE(LoadPerson("R", storage).Mother, std::string());
    QCOMPARE(LoadPerson("FF", storage).Children, std::string("F\r\n"));

    const QModelIndex root = model->index(0, 0);
    // The tree is read again, and R now has only F.
    QCOMPARE(model->rowCount(root), 1);
    QCOMPARE(ItemText(model->index(0, 0, root)), QStringLiteral("F"));
    for (int row = 0; row < main.RowCount(); ++row)
        QVERIFY(main.RowIdentifier(row) != "M");
    // The seven cards without M leave six rows.
    QCOMPARE(main.RowCount(), 6);
}

void TreeFrmUiTest::removingTheTreesOwnPersonEmptiesIt()
{
    TTestFolder folder;
    WriteThreeGenerations(folder);
    TFrmTree window(CardEditorWith(PickPerson));
    QVERIFY(ShowTree(window, folder, "R"));
    // Selects the root item, R itself.
    window.TrVw->setCurrentIndex(window.TrVw->model()->index(0, 0));
    TDialogs dialogs;
    dialogs.Yes = true;
    // Removing the tree's own root leaves nothing to show: the view has no rows, the preview is
    // empty, and F no longer lists R as a child.
    window.ActnCardRemove->trigger();
    QVERIFY(!std::filesystem::exists(folder.Storage() + "/R"));
    QCOMPARE(window.TrVw->model()->rowCount(), 0);
    QCOMPARE(window.FrmCrdShw->Caption(), QString());
    QCOMPARE(LoadPerson("F", folder.Storage()).Children, std::string());
}
