/*
 * Drives the report dialogs through the main window as a user would, using QtTest. WriteFamily
 * writes three cards plus an options file naming the storage, so TFrmViewer lists those cards.
 * WhenModal registers a callback that fills in the named dialog once it opens modally, so it must
 * be set up before the action that opens it. TDialogRecorder answers file prompts with ChosenPath
 * and records each prompt shown in Asked. main creates the TApplication before any test slot runs.
 */
#include "app/ViewerFrm.h"
#include "common/DialogRecorder.h"
#include "common/Modal.h"
#include "common/TestFolder.h"
#include "list/CardList.h"
#include "reports/ReportsDlg.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/ListText.h"
#include "ui/Application.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>

#include <filesystem>

namespace {

// A father (dead long ago), his son and his living granddaughter.
void WriteFamily(const TTestFolder &folder)
{
    // Writes one card with the surname Орлов, born 1 March of the given year; father links up and
    // children link down.
    const auto card = [&](const std::string &id, const std::string &name, int sex, const std::string &father,
                          const std::vector<std::string> &children, int born) {
        CreateCardFolder(folder.Storage(), id);
        TPersonRecord r;
        r.Identifier = id;
        r.Surname = "Орлов";
        r.Name = name;
        r.Sex = sex;
        r.Father = father;
        r.Children = JoinList(children);
        r.Birthday = EncodeCardDate(unsigned(born), 3, 1);
        SavePerson(folder.Storage(), r);
    };
    // With births in 1800, 1830 and 2001, the first two are long dead by age and only the third
    // counts as living.
    card("a", "Пётр", 1, "", {"b"}, 1800);
    card("b", "Иван", 1, "a", {"c"}, 1830);
    card("c", "Анна", 2, "b", {}, 2001);
    // The options folder must exist before the file is written; its Storage path is what the
    // window opens.
    std::filesystem::create_directories(folder.OptionsFolder());
    TTestFolder::WriteBytes(folder.OptionsFolder() + "options.ini", "[Storage]\r\nPath=" + folder.Storage() + "\r\n");
}

// Makes the row whose identifier is id current. With no such row nothing changes, and the listing
// action stays disabled.
void Select(TFrmViewer &window, const std::string &id)
{
    for (int row = 0; row < window.RowCount(); ++row)
        if (window.RowIdentifier(row) == id)
            window.LstVw->setCurrentIndex(window.LstVwModel->index(row, 0));
}

// Every control of the dialog has a name a screen reader can say.
void CheckNames(QWidget &dialog)
{
    // Only buttons, combo boxes, spin boxes and line edits outside a spin box are checked; a spin
    // box's inner line edit is skipped because the spin box itself carries the name.
    for (QWidget *widget : dialog.findChildren<QWidget *>()) {
        if (!qobject_cast<QAbstractButton *>(widget) && !qobject_cast<QComboBox *>(widget) &&
            !qobject_cast<QAbstractSpinBox *>(widget) &&
            !(qobject_cast<QLineEdit *>(widget) && !qobject_cast<QAbstractSpinBox *>(widget->parentWidget())))
            continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        // On failure QVERIFY2 returns from this helper only, so the failure is recorded but the
        // calling slot goes on.
        QVERIFY2(face && !face->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(widget->objectName()));
    }
}

}  // namespace

class TReportsDlgUiTest : public QObject {
    Q_OBJECT
private slots:
    // «Древо» → «Поколенная роспись...»: the chosen numbering and lines reach the file.
    void rospisFromTheMainWindow()
    {
        TTestFolder folder;
        WriteFamily(folder);
        TFrmViewer window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The actions must sit in their menus, not merely exist.
        QVERIFY(window.miTree->actions().contains(window.ActnRospis));
        QVERIFY(window.miTree->actions().contains(window.ActnRospisAncestors));
        QVERIFY(window.miFile->actions().contains(window.ActnFileSite));
        // With no current row the listing action must be disabled; selecting a card enables it.
        window.LstVw->clearSelection();
        window.LstVw->setCurrentIndex({});
        QVERIFY(!window.ActnRospis->isEnabled());
        Select(window, "a");
        QVERIFY(window.ActnRospis->isEnabled());

        TDialogRecorder recorder;
        const QString path = QString::fromStdString(folder.Path()) + QStringLiteral("/rospis.html");
        recorder.ChosenPath = path;
        bool seen = false;
        // The callback is registered before the trigger because the dialog is modal and trigger()
        // returns only after it closes. The callback checks names, sets numbering, HTML and two
        // generations, and clicks OK; seen becomes true only if the dialog actually opened.
        WhenModal<TDlgRospis>(
            [&](TDlgRospis &dialog) {
                CheckNames(dialog);
                dialog.CmbBxNumbering->setCurrentIndex(dialog.CmbBxNumbering->findData(int(TRospisNumbering::DAboville)));
                dialog.CmbBxFormat->setCurrentIndex(dialog.CmbBxFormat->findData(int(TReportFormat::Html)));
                dialog.SpnBxGenerations->setValue(2);
                QTest::mouseClick(dialog.BtnPnl->button(QDialogButtonBox::Ok), Qt::LeftButton);
            },
            &seen);
        window.ActnRospis->trigger();
        QVERIFY(seen);
        // Exactly one save-file prompt, then one information message whose text counts two people.
        QCOMPARE(recorder.Asked.size(), 2);
        QCOMPARE(recorder.Asked[0].Kind, TDialogKind::SaveFile);
        QCOMPARE(recorder.Asked[1].Kind, TDialogKind::Information);
        QVERIFY2(recorder.Asked[1].Text.contains(QStringLiteral("человек 2")), qPrintable(recorder.Asked[1].Text));
        const std::string html = TTestFolder::ReadBytes(path.toStdString());
        QVERIFY(html.find("<b>1.1. </b>") != std::string::npos);
        // With two generations the file has entries numbered "1.1." but none numbered "1.1.1.".
        QVERIFY(html.find("1.1.1.") == std::string::npos);  // two колена only
    }

    // The ancestors' listing has one numbering and no lines to choose; the
    // living granddaughter is named without her date unless asked.
    void ancestorsAndTheLiving()
    {
        // The loop runs once without and once with the living shown in full, into separate files,
        // so each read sees only its own output.
        TTestFolder folder;
        WriteFamily(folder);
        TDialogRecorder recorder;
        for (const bool full : {false, true}) {
            const QString path = QString::fromStdString(folder.Path()) + (full ? QStringLiteral("/full.html")
                                                                               : QStringLiteral("/named.html"));
            recorder.ChosenPath = path;
            WhenModal<TDlgRospis>([&](TDlgRospis &dialog) {
                // Here the dialog offers a single numbering and hides the male-line choice.
                QCOMPARE(dialog.CmbBxNumbering->count(), 1);
                QVERIFY(!dialog.RdBtnMaleLine->isVisibleTo(&dialog));
                dialog.CmbBxFormat->setCurrentIndex(dialog.CmbBxFormat->findData(int(TReportFormat::Html)));
                dialog.ChckBxLiving->setChecked(full);
                // accept() closes the dialog directly, without a click on OK.
                dialog.accept();
            });
            // The listing starts from the granddaughter c with no parent window, and goes up to
            // her grandfather, whose name the file must contain.
            MakeRospis(nullptr, folder.Storage(), "c", true);
            const std::string html = TTestFolder::ReadBytes(path.toStdString());
            QVERIFY(html.find("Орлов Пётр") != std::string::npos);
            // The year 2001 may appear only when the living are shown in full.
            QCOMPARE(html.find("2001") != std::string::npos, full);
        }
    }

    // «Файл» → «Сайт семьи...» writes the site into the folder typed.
    void siteFromTheMainWindow()
    {
        TTestFolder folder;
        WriteFamily(folder);
        TFrmViewer window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TDialogRecorder recorder;
        const std::string site = folder.Path() + "/site";
        bool seen = false;
        WhenModal<TDlgFamilySite>(
            [&](TDlgFamilySite &dialog) {
                CheckNames(dialog);
                // OK stays disabled until a folder is typed.
                QVERIFY(!dialog.BtnPnl->button(QDialogButtonBox::Ok)->isEnabled());
                dialog.EdtFolder->setText(QString::fromStdString(site));
                QTest::mouseClick(dialog.BtnPnl->button(QDialogButtonBox::Ok), Qt::LeftButton);
            },
            &seen);
        window.ActnFileSite->trigger();
        QVERIFY(seen);
        // Only one message is expected, since the folder comes from the line edit rather than a
        // file prompt. It counts three people, one of them living.
        QCOMPARE(recorder.Asked.size(), 1);
        QVERIFY2(recorder.Asked[0].Text.contains(QStringLiteral("людей 3 (из них живущих 1)")),
                 qPrintable(recorder.Asked[0].Text));
        QVERIFY(std::filesystem::exists(site + "/index.html"));
    }
};

// TApplication must exist before any widget is made; qExec then runs each private slot as a test.
int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TReportsDlgUiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReportsDlgUiTest.moc"
