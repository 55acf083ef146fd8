/*
 * Drives the GEDCOM export through its dialog. TDialogRecorder answers the file chooser and
 * records message boxes, and WhenModal fills in the export dialog once it opens. The first test
 * builds three generations plus one unrelated card and selects the middle one in the main window.
 * It then exports everyone, the descendants or the ancestors, and checks both the file and the
 * reported count. The second test checks that cancelling either the dialog or the file chooser
 * writes no file.
 */
#include "list/CardList.h"
#include "app/GedcomExportDlg.h"
#include "app/ViewerFrm.h"
#include "common/DialogRecorder.h"
#include "common/Modal.h"
#include "common/TestFolder.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/Options.h"
#include "ui/Application.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

namespace {

// Writes a card with the given name. If a father is given, the new card's identifier plus "\r\n"
// is added to the father's Children. The father's card is loaded, so it must already exist, and
// cards are therefore written parents first.
void WriteCard(const TTestFolder &folder, const std::string &id, const std::string &name, const std::string &father)
{
    TPersonRecord r;
    r.Identifier = id;
    r.Name = name;
    r.Father = father;
    if (!father.empty()) {
        TPersonRecord parent = LoadPerson(father, folder.Storage());
        parent.Children += id + "\r\n";
        SavePerson(folder.Storage(), parent);
    }
    CreateCardFolder(folder.Storage(), id);
    SavePerson(folder.Storage(), r);
}

}  // namespace

class TDlgGedcomExportUiTest : public QObject {
    Q_OBJECT
private slots:
    // The "Файл" menu's command: the dialog, the file chooser, the export of
    // the chosen people and the figures shown at the end.
    void exportFromTheMainWindow_data()
    {
        // The format column is the combo box index, which the row names pair with 5.5.1, 7.0 and
        // GEDZIP. The people column lists the given names expected in the file.
        QTest::addColumn<QString>("scopeButton");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("people");
        QTest::newRow("all, 5.5.1") << QStringLiteral("RdBtnAll") << 0 << QStringLiteral("all.ged") << QStringList({QStringLiteral("Дед"), QStringLiteral("Отец"), QStringLiteral("Сын"), QStringLiteral("Чужой")});
        // With Отец selected, the descendants are Отец and Сын and the ancestors are Дед and Отец.
        // The selected person counts in both scopes, and Чужой appears only when exporting
        // everyone.
        QTest::newRow("descendants, 7.0") << QStringLiteral("RdBtnDescendants") << 1 << QStringLiteral("desc.ged") << QStringList({QStringLiteral("Отец"), QStringLiteral("Сын")});
        QTest::newRow("ancestors, GEDZIP") << QStringLiteral("RdBtnAncestors") << 2 << QStringLiteral("anc.gdz") << QStringList({QStringLiteral("Дед"), QStringLiteral("Отец")});
    }

    void exportFromTheMainWindow()
    {
        QFETCH(QString, scopeButton);
        QFETCH(int, format);
        QFETCH(QString, file);
        QFETCH(QStringList, people);
        TTestFolder folder;
        WriteCard(folder, "a", "Дед", "");
        WriteCard(folder, "b", "Отец", "a");
        WriteCard(folder, "c", "Сын", "b");
        WriteCard(folder, "d", "Чужой", "");
        // An options.ini naming this storage makes the main window list the test's four cards.
        std::filesystem::create_directories(folder.OptionsFolder());
        TTestFolder::WriteBytes(folder.OptionsFolder() + "options.ini",
                                "[Storage]\r\nPath=" + folder.Storage() + "\r\n");
        TFrmViewer window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.miFile->menuAction()->isVisible());
        QVERIFY(window.miFile->actions().contains(window.ActnFileExport));
        QCOMPARE(window.ActnFileExport->text(), QStringLiteral("&Экспорт в GEDCOM..."));
        // Selects the row of card "b" (Отец), the person the descendant and ancestor scopes start
        // from.
        for (int row = 0; row < window.RowCount(); ++row)
            if (window.RowIdentifier(row) == "b")
                window.LstVw->setCurrentIndex(window.LstVwModel->index(row, 0));

        TDialogRecorder recorder;
        const QString path = QString::fromStdString(folder.Path()) + QStringLiteral("/") + file;
        recorder.ChosenPath = path;
        bool seen = false;
        // The handler runs when the export dialog opens modally: it sets the format and scope,
        // then clicks OK. seen becomes true only if the handler ran.
        WhenModal<TDlgGedcomExport>(
            [&](TDlgGedcomExport &dialog) {
                dialog.CmbBxFormat->setCurrentIndex(format);
                dialog.findChild<QRadioButton *>(scopeButton)->click();
                QTest::mouseClick(dialog.BtnPnl->button(QDialogButtonBox::Ok), Qt::LeftButton);
            },
            &seen);
        window.ActnFileExport->trigger();
        QVERIFY(seen);

        // Exactly two requests are recorded: the save chooser, then the information message. That
        // message's text holds "людей N,", where N is the number of people expected.
        QCOMPARE(recorder.Asked.size(), 2);
        QCOMPARE(recorder.Asked[0].Kind, TDialogKind::SaveFile);
        QCOMPARE(recorder.Asked[1].Kind, TDialogKind::Information);
        QVERIFY2(recorder.Asked[1].Text.contains(QStringLiteral("людей %1,").arg(people.size())),
                 qPrintable(recorder.Asked[1].Text));
        std::string text = TTestFolder::ReadBytes(path.toStdString());
        // For GEDZIP only the zip archive's "PK" start is checked. A plain GEDCOM file is searched
        // for each expected given name.
        if (format == 2) {
            QVERIFY(text.rfind("PK", 0) == 0);
        } else {
            for (const QString &person : people)
                QVERIFY2(text.find("2 GIVN " + person.toStdString() + "\r\n") != std::string::npos,
                         qPrintable(person));
            QCOMPARE(int(std::count(text.begin(), text.end(), '\n')) > 0, true);
            std::size_t individuals = 0;
            // Counts lines ending in " INDI\r\n", one per individual record. Matching the expected
            // count shows that nobody outside the scope was written.
            for (std::size_t at = text.find(" INDI\r\n"); at != std::string::npos; at = text.find(" INDI\r\n", at + 1))
                ++individuals;
            QCOMPARE(int(individuals), people.size());
        }
    }

    // Cancel in the dialog or in the file chooser writes nothing.
    void cancelWritesNothing()
    {
        TTestFolder folder;
        WriteCard(folder, "a", "Дед", "");
        TDialogRecorder recorder;
        const std::string path = folder.Path() + "/none.ged";
        recorder.ChosenPath = QString::fromStdString(path);
        WhenModal<TDlgGedcomExport>([](TDlgGedcomExport &dialog) {
            QVERIFY(!dialog.RdBtnAncestors->isEnabled());  // no one selected
            dialog.reject();
        });
        // Rejecting the dialog ends the export before any chooser or message is asked for.
        ExportToGedcom(nullptr, folder.Storage(), "");
        QVERIFY(recorder.Asked.isEmpty());
        // An empty ChosenPath answers the save chooser as cancelled. So the accepted dialog leads
        // to exactly one request and no file.
        recorder.ChosenPath.clear();
        WhenModal<TDlgGedcomExport>([](TDlgGedcomExport &dialog) { dialog.accept(); });
        ExportToGedcom(nullptr, folder.Storage(), "");
        QCOMPARE(recorder.Asked.size(), 1);
        QVERIFY(!std::filesystem::exists(path));
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TDlgGedcomExportUiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "GedcomExportDlgUiTest.moc"
