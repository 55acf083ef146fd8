/*
 * Drives the options dialog as a user would, using Qt Test on the real widgets. Each test queues a
 * zero-delay timer that finds the modal dialog, lets a lambda click or type in it, then presses OK
 * or Cancel. Only after the dialog has closed does the test check TOptions or the viewer window.
 * init gives each test a fresh test folder and dialog recorder, which cleanup drops again. File
 * URLs handed to the desktop are caught in a list instead of being opened. The tests cover the
 * default and custom storage folders, the renaming template, Cancel, browsing, and how the viewer
 * saves and lists a storage again after the dialog.
 */
#include "app/OptionsFrm.h"
#include "app/ViewerFrm.h"
#include "frames/frmshowcard.h"

#include "common/DialogRecorder.h"
#include "common/TestFolder.h"
#include "store/Options.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

class OptionsFrmUiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestFolder> folder;
    // Made anew in init. Tests set ChosenPath and Choices on it to answer the program's folder
    // chooser and choice boxes, and read Asked to see what was shown, in order.
    std::unique_ptr<TDialogRecorder> dialogs;
    QList<QUrl> opened;  // what was handed to the desktop

    // Runs the dialog on options; `user` acts on the shown dialog, then the
    // dialog is closed with OK or Cancel. Returns the dialog's result.
    bool Run(TOptions &options, const std::function<void(TFrmOptions &)> &user, bool ok)
    {
        bool result = false;
        // ExecuteOptionsDialog blocks in the dialog's modal loop, so the answer has to be queued
        // beforehand by Answer; result is assigned only after the dialog has closed.
        Answer(user, ok, [&] { result = ExecuteOptionsDialog(options); });
        return result;
    }
    // Starts something that shows the dialog modally and answers it as Run does.
    void Answer(const std::function<void(TFrmOptions &)> &user, bool ok, const std::function<void()> &start)
    {
        bool reached = false;
        // A zero-delay timer fires only when an event loop runs, which here is the modal loop that
        // start() enters. By then the dialog is the active modal widget.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<TFrmOptions *>(QApplication::activeModalWidget());
            // If nothing is modal, start() did not show the dialog. reached stays false, and the
            // check after start() stops the program.
            if (!dialog)
                return;
            reached = true;
            user(*dialog);
            // The button click ends the modal loop as a user's OK or Cancel would, and that lets
            // start() return.
            QTest::mouseClick(dialog->ButtonPanel1->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        });
        start();
        // qFatal aborts the whole test program. Without it, a dialog that never appeared would
        // leave the user lambda's checks silently unrun.
        if (!reached)
            qFatal("the options dialog was not shown modally");
    }
    static void Click(QAbstractButton *button)
    {
        // Clicks 5 pixels in from the left at mid-height, where a radio button or check box draws
        // its indicator, instead of at the widget's centre.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
    }
    // The folder the dialog shows for an empty Path: MyFamily inside the test's options folder.
    // OptionsFolder() is appended to directly, just as with options.ini further down.
    std::string DefaultFolder() const { return folder->OptionsFolder() + "MyFamily"; }

public slots:
    // Registered in init as the handler for file URLs. QDesktopServices finds it by name through
    // the meta-object system, which is why it is a slot.
    void OpenUrl(const QUrl &url) { opened << url; }

private slots:
    void init()
    {
        folder = std::make_unique<TTestFolder>();
        dialogs = std::make_unique<TDialogRecorder>();
        opened.clear();
        // The name "OpenUrl" is looked up when a URL is opened, so it must match the slot exactly.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "OpenUrl");
    }
    void cleanup()
    {
        // Unset before the recorder and the folder go, so no URL from a later test reaches this
        // object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        dialogs.reset();
        folder.reset();
    }

    // With Path empty and AutoRename off, the dialog must show the default folder with both the
    // custom field and its browse button disabled. The template field must also be disabled and
    // show the five-part default template, and the title must be the dialog's own.
    void emptyPathShowsTheDefaultFolderDisabled()
    {
        TOptions options;
        options.AutoRename = false;
        bool checked = false;
        // The dialog is cancelled afterwards, so only the state shown on opening is checked. It is
        // gathered into one flag and verified once the dialog has closed.
        Run(options, [&](TFrmOptions &d) {
            checked = d.RdBtnDefault->isChecked() && !d.RdBtnCustom->isChecked()
                      && d.EdtCustom->text().toStdString() == DefaultFolder() && !d.EdtCustom->isEnabled()
                      && !d.BtnCustomBrowse->isEnabled() && !d.ChckBxAutoID->isChecked() && !d.EdtTemplate->isEnabled()
                      && d.EdtTemplate->text() == QStringLiteral("%SN %N %P %B %O") && d.windowTitle() == QStringLiteral("Настройки");
        }, false);
        QVERIFY(checked);
    }

    // pathBefore is Path on entry, and choose is the radio button clicked, if any.
    // expectDefaultFolder means the stored Path must become DefaultFolder() instead of pathAfter.
    void okStoresWhatTheControlsShow_data()
    {
        QTest::addColumn<QString>("pathBefore");
        QTest::addColumn<QString>("choose");  // "default", "custom" or "keep"
        QTest::addColumn<bool>("expectDefaultFolder");
        QTest::addColumn<QString>("pathAfter");
        // Row 1: choosing custom without browsing stores the default folder the field was showing,
        // as a full path. Row 2: choosing default over a custom path stores an empty Path, and
        // rows 3 and 4 keep whatever they started with.
        QTest::newRow("custom chosen without browsing") << "" << "custom" << true << "";
        QTest::newRow("default chosen over a custom path") << "/srv/Семья" << "default" << false << "";
        QTest::newRow("custom path kept") << "/srv/Семья" << "keep" << false << "/srv/Семья";
        QTest::newRow("default kept") << "" << "keep" << false << "";
    }
    void okStoresWhatTheControlsShow()
    {
        QFETCH(QString, pathBefore);
        QFETCH(QString, choose);
        QFETCH(bool, expectDefaultFolder);
        QFETCH(QString, pathAfter);
        TOptions options;
        options.Path = pathBefore.toStdString();
        // The clicks land at the same spot Click uses, on the radio buttons' indicators.
        const bool result = Run(options, [&](TFrmOptions &d) {
            if (choose == QStringLiteral("custom"))
                QTest::mouseClick(d.RdBtnCustom, Qt::LeftButton, {}, QPoint(5, d.RdBtnCustom->height() / 2));
            else if (choose == QStringLiteral("default"))
                QTest::mouseClick(d.RdBtnDefault, Qt::LeftButton, {}, QPoint(5, d.RdBtnDefault->height() / 2));
        }, true);
        QVERIFY(result);
        QCOMPARE(options.Path, expectDefaultFolder ? DefaultFolder() : pathAfter.toStdString());
    }

    void uncheckedTemplateIsStillStored()
    {
        TOptions options;
        options.AutoRename = true;
        options.Template = "%N";
        bool disabled = false;
        // The template is still taken from the field while it is disabled. setText works on a
        // disabled line edit, where key clicks would not reach it.
        Run(options, [&](TFrmOptions &d) {
            QTest::mouseClick(d.ChckBxAutoID, Qt::LeftButton, {}, QPoint(5, d.ChckBxAutoID->height() / 2));
            disabled = !d.EdtTemplate->isEnabled();
            d.EdtTemplate->setText(QString());  // an empty template is accepted as it is
        }, true);
        QVERIFY(disabled);
        QCOMPARE(options.AutoRename, false);
        QCOMPARE(options.Template, std::string());

        // Ticking it again enables the field.
        bool enabled = false;
        // This run starts from what the first one left, AutoRename false and an empty template.
        // The typed %SN is therefore the whole template afterwards.
        Run(options, [&](TFrmOptions &d) {
            QTest::mouseClick(d.ChckBxAutoID, Qt::LeftButton, {}, QPoint(5, d.ChckBxAutoID->height() / 2));
            enabled = d.EdtTemplate->isEnabled();
            QTest::keyClicks(d.EdtTemplate, QStringLiteral("%SN"));
        }, true);
        QVERIFY(enabled);
        QCOMPARE(options.AutoRename, true);
        QCOMPARE(options.Template, std::string("%SN"));
    }

    // Browsing, the check box and typing all change the controls first. With Cancel none of it may
    // reach options, not even the path the chooser returned.
    void cancelLeavesEveryOptionAsItWas()
    {
        TOptions options;
        options.Path = "/srv/old";
        options.AutoRename = true;
        options.Template = "%N %B";
        const TOptions before = options;
        dialogs->ChosenPath = QStringLiteral("/srv/new");
        const bool result = Run(options, [&](TFrmOptions &d) {
            QTest::mouseClick(d.BtnCustomBrowse, Qt::LeftButton);
            QTest::mouseClick(d.ChckBxAutoID, Qt::LeftButton, {}, QPoint(5, d.ChckBxAutoID->height() / 2));
            QTest::keyClicks(d.EdtTemplate, QStringLiteral("xyz"));
        }, false);
        QVERIFY(!result);
        QCOMPARE(options.Path, before.Path);
        QCOMPARE(options.AutoRename, before.AutoRename);
        QCOMPARE(options.Template, before.Template);
    }

    // The chooser is asked twice. The second answer is an empty path, and the field keeps the
    // first choice.
    void browsePutsTheChosenFolderInTheField()
    {
        TOptions options;
        options.Path = "/srv/old";
        dialogs->ChosenPath = QStringLiteral("/srv/Новая папка");
        QString chosen;
        Run(options, [&](TFrmOptions &d) {
            QTest::mouseClick(d.BtnCustomBrowse, Qt::LeftButton);
            dialogs->ChosenPath.clear();  // a cancelled chooser changes nothing
            QTest::mouseClick(d.BtnCustomBrowse, Qt::LeftButton);
            chosen = d.EdtCustom->text();
            // The field also takes a folder typed into it.
            d.EdtCustom->selectAll();
            // selectAll first, so the typed path replaces the chosen one; OK then stores the typed
            // one.
            QTest::keyClicks(d.EdtCustom, QStringLiteral("/srv/typed"));
        }, true);
        QCOMPARE(chosen, QStringLiteral("/srv/Новая папка"));
        QCOMPARE(options.Path, std::string("/srv/typed"));
        QCOMPARE(dialogs->Asked.size(), 2);
        // Asked[0].StartPath is /srv, the parent of the /srv/old storage, not /srv/old itself.
        QCOMPARE(dialogs->Asked[0].Kind, TDialogKind::Folder);
        // Beside the storage folder, not in it: its many card folders would be listed first.
        QCOMPARE(dialogs->Asked[0].StartPath, QStringLiteral("/srv"));
    }

    void goToFolderShowsTheFolderTheFieldShows()
    {
        TOptions options;
        Run(options, [&](TFrmOptions &d) {
            // Each click on BtnOpen hands the folder now in the field to the desktop: first the
            // default folder shown for an empty Path, then the path put there by SetDialogPath.
            // Cancelling afterwards does not take back what was opened.
            QTest::mouseClick(d.BtnOpen, Qt::LeftButton);
            d.SetDialogPath("/srv/Семья");
            QTest::mouseClick(d.BtnOpen, Qt::LeftButton);
        }, false);
        QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile(QString::fromStdString(DefaultFolder())),
                                      QUrl::fromLocalFile(QStringLiteral("/srv/Семья"))}));
    }

    // Opens the dialog through the viewer's options action and checks what the viewer does after
    // each way of closing it: the storage it lists, its row count, and the options file.
    void optionsCommandSavesAndRelistsAfterOkAndCancel()
    {
        const std::string other = folder->Path() + "/Другое древо";
        // One subfolder, so the viewer lists one row once it switches to this storage.
        fs::create_directories(other + "/Петров");
        const std::string optionsFile = folder->OptionsFolder() + "options.ini";
        TFrmViewer window;
        // The viewer starts on the default folder, which holds no card folder yet.
        QCOMPARE(window.RowCount(), 0);

        dialogs->ChosenPath = QString::fromStdString(other);
        // Here the viewer's action opens the dialog, so Answer wraps the trigger instead of
        // ExecuteOptionsDialog.
        Answer([](TFrmOptions &d) {
            Click(d.RdBtnCustom);
            Click(d.BtnCustomBrowse);
        }, true, [&] { window.ActnTreeOptions->trigger(); });
        QCOMPARE(window.StoragePath(), other);
        QCOMPARE(window.RowCount(), 1);
        TOptions saved;
        LoadOptions(saved);
        QCOMPARE(saved.Path, other);

        // Cancel: written and listed again all the same.
        fs::create_directories(other + "/Сидоров");
        // The options file is deleted so that finding it afterwards proves Cancel wrote it anyway.
        // The new Сидоров folder shows the list was read again, two rows now.
        fs::remove(optionsFile);
        Answer([](TFrmOptions &) {}, false, [&] { window.ActnTreeOptions->trigger(); });
        QVERIFY(fs::exists(optionsFile));
        QCOMPARE(window.RowCount(), 2);

        // Back to the default folder.
        Answer([](TFrmOptions &d) { Click(d.RdBtnDefault); }, true, [&] { window.ActnTreeOptions->trigger(); });
        QCOMPARE(window.StoragePath(), DefaultFolder());
        QCOMPARE(window.RowCount(), 0);
        LoadOptions(saved);
        // Going back to the default folder stores an empty Path, not the default folder's full
        // path.
        QCOMPARE(saved.Path, std::string());
    }

    void optionsThatCannotBeWrittenAreReportedAndStillApplied()
    {
        const std::string other = folder->Path() + "/other";
        fs::create_directories(other + "/card");
        TFrmViewer window;
        // Saving is made to fail. Even so, the viewer must switch to the new storage and list its
        // card. The failure must be the second dialog shown, after the folder chooser, and name
        // options.ini.
        fs::create_directories(folder->OptionsFolder() + "options.ini");  // nothing can be renamed over this
        dialogs->ChosenPath = QString::fromStdString(other);
        Answer([](TFrmOptions &d) {
            Click(d.RdBtnCustom);
            Click(d.BtnCustomBrowse);
        }, true, [&] { window.ActnTreeOptions->trigger(); });

        QCOMPARE(window.RowCount(), 1);
        QCOMPARE(dialogs->Asked.size(), 2);
        QCOMPARE(dialogs->Asked[1].Kind, TDialogKind::Error);
        QVERIFY2(dialogs->Asked[1].Text.contains(QStringLiteral("options.ini")), qPrintable(dialogs->Asked[1].Text));
    }

    // A folder typed in that does not exist is said after OK (not made
    // silently), and the preview no longer shows a card of the old storage.
    void optionsPointingAtAMissingFolderAsk()
    {
        // The first storage holds one card folder without person data. Selecting it fills the
        // preview with the no-name caption and some text.
        const std::string first = folder->Path() + "/first";
        fs::create_directories(first + "/card");
        TOptions start;
        start.Path = first;
        SaveOptions(start);
        TFrmViewer window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.LstVw->setCurrentIndex(window.LstVw->model()->index(0, 0));
        QCOMPARE(window.FrmCrdShw->Caption(), QStringLiteral("(без имени)"));
        QVERIFY(!window.FrmCrdShw->Mm->toPlainText().isEmpty());

        const std::string missing = folder->Path() + "/not here";
        // Choice 0 answers the question about the missing folder; with it the folder is made, as
        // the is_directory check shows.
        dialogs->Choices = {0};
        Answer([&](TFrmOptions &d) {
            Click(d.RdBtnCustom);
            // The path is set directly, with no chooser involved, so the viewer meets a folder
            // that does not exist.
            d.EdtCustom->setText(QString::fromStdString(missing));
        }, true, [&] { window.ActnTreeOptions->trigger(); });
        QCOMPARE(window.StoragePath(), missing);
        QVERIFY(fs::is_directory(missing));
        QCOMPARE(dialogs->Asked.last().Kind, TDialogKind::Choice);
        QCOMPARE(window.RowCount(), 0);
        // The preview is emptied, since the card it showed belonged to the old storage.
        QVERIFY(window.FrmCrdShw->Mm->toPlainText().isEmpty());
    }
};

// QTEST_MAIN provides main with an application object. The moc include supplies the meta-object
// code for the Q_OBJECT class defined in this source file.
QTEST_MAIN(OptionsFrmUiTest)
#include "OptionsFrmUiTest.moc"
