/*
 * Qt Test suite that drives TDocumentsPanel through its tool buttons and file list, as a user
 * would, and checks the results on disk and in the recorded dialogs. Before each test, init builds
 * a fresh test folder holding a card, a dialog recorder, and a panel pointed at the card's
 * documents subfolder, which does not exist yet. File URLs the panel hands to the desktop are
 * captured into opened instead of being launched. cleanup tears these down in the reverse order.
 */
#include "editor/Documents.h"

#include "common/DialogRecorder.h"
#include "common/TestFolder.h"

#include <QDesktopServices>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

class DocumentsUiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestFolder> folder;
    // Supplies the answers to the panel's dialogs (ChosenPath, AnswerYes) and records each request
    // in Asked with its kind, title and text.
    std::unique_ptr<TDialogRecorder> dialogs;
    std::unique_ptr<TDocumentsPanel> panel;
    std::string card;
    std::string documents;
    QList<QUrl> opened;  // what was handed to the desktop

    // Returns the item texts in list order, so each comparison also checks the order the panel
    // lists files in.
    QStringList Listed() const
    {
        QStringList names;
        for (int i = 0; i < panel->FlLstBx->count(); ++i)
            names << panel->FlLstBx->item(i)->text();
        return names;
    }
    std::string Outside(const std::string &name, const std::string &content) const
    {
        const std::string path = folder->Path() + "/" + name;
        TTestFolder::WriteBytes(path, content);
        return path;
    }
    // An empty source acts as a cancelled choice. Each call records one OpenFile request before
    // anything else the panel asks.
    void Add(const std::string &source)
    {
        dialogs->ChosenPath = QString::fromStdString(source);
        QTest::mouseClick(panel->TlBtnAdd, Qt::LeftButton);
    }
    // Fails the test unless exactly one item matches the whole name.
    void Select(const QString &name)
    {
        const auto items = panel->FlLstBx->findItems(name, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        panel->FlLstBx->setCurrentItem(items.first());
    }
    QString Q(const std::string &s) const { return QString::fromStdString(s); }

public slots:
    // Declared as a slot because QDesktopServices calls the handler by name through the
    // meta-object system.
    void OpenUrl(const QUrl &url) { opened << url; }

private slots:
    void init()
    {
        folder = std::make_unique<TTestFolder>();
        card = folder->MakeCard("Иванов Иван");
        documents = card + "/documents";
        dialogs = std::make_unique<TDialogRecorder>();
        opened.clear();
        // Registered before the panel exists, so every file URL the panel opens arrives here
        // rather than at the real desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "OpenUrl");
        panel = std::make_unique<TDocumentsPanel>();
        // At this point the documents folder is missing, so every test starts with nothing listed.
        panel->SetFolder(Q(documents));
        panel->show();
    }
    void cleanup()
    {
        // The panel goes first, so no handler call or file access outlives the handler
        // registration or the folder.
        panel.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        dialogs.reset();
        folder.reset();
    }

    void toolButtonsCarryTheirHints()
    {
        QCOMPARE(panel->TlBtnAdd->toolTip(), QStringLiteral("Добавить документ"));
        QCOMPARE(panel->TlBtnEdit->toolTip(), QStringLiteral("Смотреть/редактировать документ"));
        QCOMPARE(panel->TlBtnRemove->toolTip(), QStringLiteral("Удалить документ"));
        QCOMPARE(panel->ToolButton1->toolTip(), QStringLiteral("Открыть папку с файлами документов карточки"));
        for (QToolButton *button : {panel->TlBtnAdd, panel->TlBtnEdit, panel->TlBtnRemove, panel->ToolButton1})
            QVERIFY(!button->icon().isNull());
    }

    void firstDocumentCreatesTheFolderThenTheyAreListed()
    {
        ::umask(022);
        QVERIFY(!fs::exists(documents));
        QVERIFY(Listed().isEmpty());

        Add(Outside("письмо.txt", "letter"));
        QVERIFY(fs::is_directory(documents));
        Add(Outside("Scan 1.pdf", "scan"));

        // The Latin name is expected before the Cyrillic one.
        QCOMPARE(Listed(), QStringList({QStringLiteral("Scan 1.pdf"), QStringLiteral("письмо.txt")}));
        QCOMPARE(TTestFolder::ReadBytes(documents + "/письмо.txt"), std::string("letter"));
        QVERIFY(fs::exists(folder->Path() + "/письмо.txt"));  // copied, not moved
        // An ordinary new file, not the private one a temporary file starts as.
        QCOMPARE(fs::status(documents + "/письмо.txt").permissions(),
                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        QCOMPARE(dialogs->Asked.size(), 2);  // the two open dialogs, nothing else
        QCOMPARE(dialogs->Asked[0].Kind, TDialogKind::OpenFile);

        // A panel opened afresh on the same folder lists the same files.
        TDocumentsPanel again;
        again.SetFolder(Q(documents));
        QCOMPARE(again.FlLstBx->count(), 2);
    }

    void sameNameIsReplacedWithoutAsking()
    {
        Add(Outside("a.txt", "first"));
        fs::create_directory(folder->Path() + "/other");
        TTestFolder::WriteBytes(folder->Path() + "/other/a.txt", "second");
        // A file with the same name from a different folder overwrites the first copy.
        Add(folder->Path() + "/other/a.txt");

        QCOMPARE(TTestFolder::ReadBytes(documents + "/a.txt"), std::string("second"));
        QCOMPARE(Listed(), QStringList({QStringLiteral("a.txt")}));
        // Any overwrite confirmation would appear here as a request of another kind.
        for (const TDialogRequest &request : dialogs->Asked)
            QCOMPARE(request.Kind, TDialogKind::OpenFile);
    }

    void cancelledChoiceDoesNothing()
    {
        Add("");
        // Cancelling must not create the documents folder as a side effect.
        QVERIFY(!fs::exists(documents));
        QCOMPARE(dialogs->Asked.size(), 1);
    }

    void listShowsPlainFilesOnly()
    {
        fs::create_directories(documents + "/sub");
        TTestFolder::WriteBytes(documents + "/.hidden", "x");
        TTestFolder::WriteBytes(documents + "/visible.doc", "x");
        // The list must leave out a subdirectory, a dot file and a dangling symlink.
        fs::create_symlink(documents + "/nowhere", documents + "/broken link");
        // The files were written after SetFolder, so the list only shows them after an explicit
        // reread.
        panel->Reread();
        QCOMPARE(Listed(), QStringList({QStringLiteral("visible.doc")}));
    }

    void failuresSayWhatFailed_data()
    {
        QTest::addColumn<bool>("cardFolderGone");
        QTest::addColumn<QString>("source");  // relative to the test folder
        QTest::addColumn<QString>("message"); // %1 the documents folder, %2 the chosen file
        QTest::newRow("card folder gone") << true << "doc.txt"
                                          << "Не удалось создать папку для документов \"%1\"!";
        QTest::newRow("chosen file missing") << false << "missing.txt"
                                             << "Не удалось скопировать документ \"%2\"!";
        QTest::newRow("chosen a folder") << false << "adir"
                                         << "Не удалось скопировать документ \"%2\"!";
        // "adir/.." resolves to the test folder itself, so this is a directory reached through a
        // parent reference.
        QTest::newRow("chosen a parent reference") << false << "adir/.."
                                                   << "Не удалось скопировать документ \"%2\"!";
    }
    void failuresSayWhatFailed()
    {
        QFETCH(bool, cardFolderGone);
        QFETCH(QString, source);
        QFETCH(QString, message);
        Outside("doc.txt", "content");
        fs::create_directory(folder->Path() + "/adir");
        if (cardFolderGone)
            fs::remove_all(card);
        const std::string chosen = folder->Path() + "/" + source.toStdString();

        Add(chosen);

        QCOMPARE(dialogs->Asked.size(), 2);
        QCOMPARE(dialogs->Asked[1].Kind, TDialogKind::Error);
        QCOMPARE(dialogs->Asked[1].Title, QStringLiteral("Фамильное древо"));
        // Fills the row's placeholders. For example, the "chosen file missing" row becomes the
        // copy error naming the full path of missing.txt.
        QCOMPARE(dialogs->Asked[1].Text, QString(message).replace(QStringLiteral("%1"), Q(documents)).replace(QStringLiteral("%2"), Q(chosen)));
        // Nothing landed anywhere but where it was before.
        QVERIFY(!fs::exists(card + "/documents/doc.txt"));
        QVERIFY(!fs::exists(card + "/doc.txt"));
        // When the card is gone the documents folder does not exist, and fs::is_empty would throw
        // on it.
        if (!cardFolderGone)
            QVERIFY(fs::is_empty(documents));
    }

    void deleteAsksAndOnlyYesDeletes()
    {
        fs::create_directory(documents);
        TTestFolder::WriteBytes(documents + "/a.txt", "a");
        panel->Reread();
        Select(QStringLiteral("a.txt"));

        // Answers No to the warning question.
        dialogs->AnswerYes = false;
        QTest::mouseClick(panel->TlBtnRemove, Qt::LeftButton);
        QCOMPARE(dialogs->Asked.size(), 1);
        QCOMPARE(dialogs->Asked[0].Kind, TDialogKind::WarningQuestion);
        QCOMPARE(dialogs->Asked[0].Title, QStringLiteral("Фамильное древо"));
        QCOMPARE(dialogs->Asked[0].Text, QStringLiteral("Удалить документ \"%1/a.txt\"?").arg(Q(documents)));
        QVERIFY(fs::exists(documents + "/a.txt"));
        QCOMPARE(Listed(), QStringList({QStringLiteral("a.txt")}));

        // The item is selected again so the second click does not depend on the selection
        // surviving the first.
        Select(QStringLiteral("a.txt"));
        dialogs->AnswerYes = true;
        QTest::mouseClick(panel->TlBtnRemove, Qt::LeftButton);
        QVERIFY(!fs::exists(documents + "/a.txt"));
        QVERIFY(Listed().isEmpty());
    }

    void deleteWithoutSelectionOnlyRereads()
    {
        fs::create_directory(documents);
        TTestFolder::WriteBytes(documents + "/new.txt", "dropped in by the file browser");
        dialogs->AnswerYes = true;
        // With nothing selected, no question may be asked. The click still refreshes the list,
        // which is how new.txt appears without Reread.
        QTest::mouseClick(panel->TlBtnRemove, Qt::LeftButton);
        QVERIFY(dialogs->Asked.isEmpty());
        QCOMPARE(Listed(), QStringList({QStringLiteral("new.txt")}));
        QVERIFY(fs::exists(documents + "/new.txt"));
    }

    void openHandsTheSelectedFileToTheDesktop()
    {
        // At this point the list is empty and the folder does not exist.
        QTest::mouseClick(panel->TlBtnEdit, Qt::LeftButton);  // nothing selected, nothing there
        QVERIFY(opened.isEmpty());

        // A space and a '#' in the name check that the URL is built from a local file path, so '#'
        // is encoded rather than read as a fragment.
        Add(Outside("a b#1.txt", "x"));
        QTest::mouseClick(panel->TlBtnEdit, Qt::LeftButton);  // listed but not selected
        QVERIFY(opened.isEmpty());

        Select(QStringLiteral("a b#1.txt"));
        QTest::mouseClick(panel->TlBtnEdit, Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile(Q(documents + "/a b#1.txt"))}));
    }

    // No program for the file (here: a desktop that opens nothing): said.
    void openThatTheDesktopCannotDoIsReported()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        Add(Outside("scan.xyz", "x"));
        Select(QStringLiteral("scan.xyz"));
        // Drops the OpenFile request recorded by Add, so only the open failure is counted.
        dialogs->Asked.clear();
        QTest::mouseClick(panel->TlBtnEdit, Qt::LeftButton);
        QCOMPARE(dialogs->Asked.size(), 1);
        QCOMPARE(dialogs->Asked[0].Kind, TDialogKind::Error);
        QVERIFY(dialogs->Asked[0].Text.contains(Q(documents + "/scan.xyz")));
    }

    void filesDroppedInShowUpWhenTheUserComesBack()
    {
        QWidget browser;  // stands for the file browser the user went to
        browser.show();
        browser.activateWindow();
        // The panel must lose activation first, so reactivating it below is a real change of the
        // active window.
        QVERIFY(QTest::qWaitForWindowActive(&browser));
        fs::create_directory(documents);
        TTestFolder::WriteBytes(documents + "/dropped.txt", "x");
        // Nothing refreshes the list while the panel is inactive.
        QVERIFY(Listed().isEmpty());

        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.get()));
        QCOMPARE(Listed(), QStringList({QStringLiteral("dropped.txt")}));
    }

    void showFolderMakesAMissingFolderFirst()
    {
        // The folder button first creates the missing documents folder, then hands its directory
        // URL to the desktop.
        QTest::mouseClick(panel->ToolButton1, Qt::LeftButton);
        QVERIFY(fs::is_directory(documents));
        QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile(Q(documents))}));
        QVERIFY(dialogs->Asked.isEmpty());

        // Removing the card makes creation fail, so the second click must report an error and open
        // nothing.
        fs::remove_all(card);
        opened.clear();
        QTest::mouseClick(panel->ToolButton1, Qt::LeftButton);
        QVERIFY(opened.isEmpty());
        QCOMPARE(dialogs->Asked.size(), 1);
        QCOMPARE(dialogs->Asked[0].Text, QStringLiteral("Не удалось создать папку для документов \"%1\"!").arg(Q(documents)));
    }
};

// Creates the application and runs every private slot as a test, wrapping each in init and
// cleanup. The moc include is needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(DocumentsUiTest)
#include "DocumentsUiTest.moc"
