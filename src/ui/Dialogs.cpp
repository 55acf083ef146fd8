/*
 * Sends every message box and chooser through one request and answer pair. The public helpers fill
 * a TDialogRequest, and Run completes it and hands it either to the installed handler or to Show,
 * which builds the Qt dialog for that kind and reads the answer back. A chooser that names no
 * start place opens where the chooser with the same title was last answered; that folder is kept
 * in layout.ini in the options folder, under Choosers/<title>. Message boxes take ApplicationTitle
 * as their caption, and choosers take their own title, which is also the key they are remembered
 * by.
 */
#include "ui/Dialogs.h"

#include "ui/ReportDlg.h"
#include "store/Options.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A function-local static, so the handler exists before any dialog is asked for; it stays empty
// until SetDialogHandler sets one.
TDialogHandler &Handler()
{
    static TDialogHandler handler;
    return handler;
}

TDialogAnswer Show(QWidget *owner, const TDialogRequest &request);

// The file of the folders choosers were last left in, beside the window layout.
QString ChooserFoldersFile()
{
    return QString::fromStdString(OptionsFolder() + "layout.ini");
}

bool IsChooser(TDialogKind kind)
{
    return kind == TDialogKind::OpenFile || kind == TDialogKind::SaveFile || kind == TDialogKind::Folder;
}

// Where a chooser opens when its caller names no place: the folder the user
// last chose in for the same command (a chooser's title names it), else the
// documents folder; never the storage folder, whose many card folders a
// chooser would list first.
QString StartFolder(const QString &title)
{
    const QString last = QSettings(ChooserFoldersFile(), QSettings::IniFormat)
                             .value(QStringLiteral("Choosers/") + title).toString();
    // A remembered folder that has since been deleted or moved falls through to the documents
    // folder.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Where the platform has no documents folder, the home folder is used.
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void RememberFolder(const TDialogRequest &request, const QString &chosen)
{
    // A folder chosen is looked for next time beside it; a file, in its folder.
    const QString folder = QFileInfo(chosen).absolutePath();
    // Two commands with the same title share one remembered folder. For example, saving
    // /home/u/tree.txt stores /home/u.
    QSettings(ChooserFoldersFile(), QSettings::IniFormat).setValue(QStringLiteral("Choosers/") + request.Title, folder);
}

TDialogAnswer Run(QWidget *owner, TDialogRequest request)
{
    // The start folder is filled in before the handler sees the request, so a test handler gets
    // the same StartPath that a real chooser would.
    if (IsChooser(request.Kind) && request.StartPath.isEmpty())
        request.StartPath = StartFolder(request.Title);
    const TDialogAnswer answer = Handler() ? Handler()(request) : Show(owner, request);
    // Only a non-empty path is remembered, so cancelling keeps the previous folder; answers given
    // by a test handler are remembered too.
    if (IsChooser(request.Kind) && !answer.Path.isEmpty())
        RememberFolder(request, answer.Path);
    return answer;
}

TDialogAnswer Show(QWidget *owner, const TDialogRequest &request)
{

    TDialogAnswer answer;
    switch (request.Kind) {
    case TDialogKind::Question:
    case TDialogKind::WarningQuestion: {
        QMessageBox box(request.Kind == TDialogKind::Question ? QMessageBox::Question : QMessageBox::Warning,
                        request.Title, request.Text, QMessageBox::Yes | QMessageBox::No, owner);
        // Yes is the default button, and any way of closing the box other than Yes counts as No.
        box.setDefaultButton(QMessageBox::Yes);
        answer.Yes = box.exec() == QMessageBox::Yes;
        break;
    }
    case TDialogKind::Error:
    case TDialogKind::Information: {
        QMessageBox box(request.Kind == TDialogKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                        request.Title, request.Text, QMessageBox::Ok, owner);
        box.exec();
        break;
    }
    case TDialogKind::Choice: {
        QMessageBox box(QMessageBox::Warning, request.Title, request.Text, QMessageBox::NoButton, owner);
        QList<QAbstractButton *> buttons;
        for (const QString &caption : request.Choices)
            buttons << box.addButton(caption, QMessageBox::ActionRole);
        // The last button is the safe one: Enter and Escape both press it.
        if (!buttons.isEmpty()) {
            // addButton with a caption makes a QPushButton, so this cast holds.
            box.setDefaultButton(static_cast<QPushButton *>(buttons.last()));
            box.setEscapeButton(buttons.last());
        }
        // Many long captions do not fit side by side: they stand one below
        // the other, each as wide as its text.
        if (auto *row = box.findChild<QDialogButtonBox *>(); row && request.Choices.size() > 3)
            row->setOrientation(Qt::Vertical);
        box.exec();
        // Escape presses the last button, so closing with it gives the last index. With no choices
        // the list is empty and the answer is -1.
        answer.Choice = static_cast<int>(buttons.indexOf(box.clickedButton()));
        break;
    }
    case TDialogKind::Report: {
        TDlgReport dialog(request.Title, request.Text, request.Details, owner);
        answer.Yes = dialog.exec() == QDialog::Accepted;
        break;
    }
    case TDialogKind::OpenFile:
        answer.Path = QFileDialog::getOpenFileName(owner, request.Title, request.StartPath, request.Filter);
        break;
    case TDialogKind::SaveFile:
        // Overwrite confirmation is turned off, so the name of an existing file comes back without
        // a question.
        answer.Path = QFileDialog::getSaveFileName(owner, request.Title, request.StartPath, request.Filter,
                                                   nullptr, QFileDialog::DontConfirmOverwrite);
        break;
    case TDialogKind::Folder:
        answer.Path = QFileDialog::getExistingDirectory(owner, request.Title, request.StartPath);
        break;
    }
    return answer;
}

// Serves the yes/no, error and information helpers, which differ only in kind.
TDialogAnswer RunMessage(QWidget *owner, TDialogKind kind, const QString &text)
{
    TDialogRequest request;
    request.Kind = kind;
    request.Title = ApplicationTitle();
    request.Text = text;
    return Run(owner, request);
}

TDialogAnswer RunChooser(QWidget *owner, TDialogKind kind, const QString &title, const QString &filter,
                         const QString &startPath)
{
    TDialogRequest request;
    request.Kind = kind;
    request.Title = title;
    request.Filter = filter;
    // An empty startPath leaves the choice to Run, which then uses the remembered folder.
    request.StartPath = startPath;
    return Run(owner, request);
}

} // namespace

QString ApplicationTitle()
{
    return QStringLiteral("Фамильное древо");
}

void SetDialogHandler(TDialogHandler handler)
{
    // An empty function makes Run show the real dialogs again.
    Handler() = std::move(handler);
}

bool AskYesNo(QWidget *owner, const QString &text)
{
    return RunMessage(owner, TDialogKind::Question, text).Yes;
}

bool AskYesNoWarning(QWidget *owner, const QString &text)
{
    return RunMessage(owner, TDialogKind::WarningQuestion, text).Yes;
}

void ShowError(QWidget *owner, const QString &text)
{
    RunMessage(owner, TDialogKind::Error, text);
}

int AskChoice(QWidget *owner, const QString &text, const QStringList &choices)
{
    TDialogRequest request;
    request.Kind = TDialogKind::Choice;
    request.Title = ApplicationTitle();
    request.Text = text;
    request.Choices = choices;
    return Run(owner, request).Choice;
}

void ShowInformation(QWidget *owner, const QString &text)
{
    RunMessage(owner, TDialogKind::Information, text);
}

bool AskYesNoAfterReport(QWidget *owner, const QString &text, const QString &report)
{
    TDialogRequest request;
    request.Kind = TDialogKind::Report;
    request.Title = ApplicationTitle();
    request.Text = text;
    request.Details = report;
    return Run(owner, request).Yes;
}

QString ChooseOpenFile(QWidget *owner, const QString &title, const QString &filter, const QString &startPath)
{
    return RunChooser(owner, TDialogKind::OpenFile, title, filter, startPath).Path;
}

QString ChooseSaveFile(QWidget *owner, const QString &title, const QString &filter, const QString &defaultSuffix)
{
    // No start path is passed, so a save chooser always opens in its remembered folder or in the
    // documents folder.
    QString path = RunChooser(owner, TDialogKind::SaveFile, title, filter, {}).Path;
    // With suffix txt, "tree" becomes "tree.txt", "tree." also becomes "tree.txt" because its
    // suffix counts as empty, and "tree.gz" stays as it is.
    if (!path.isEmpty() && !defaultSuffix.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
        if (!path.endsWith(QLatin1Char('.')))
            path += QLatin1Char('.');
        path += defaultSuffix;
    }
    return path;
}

QString ChooseFolder(QWidget *owner, const QString &title, const QString &startPath)
{
    return RunChooser(owner, TDialogKind::Folder, title, {}, startPath).Path;
}

QString ChooseNewFolder(QWidget *owner, const QString &title, const QString &startPath)
{
    // A save chooser lets the user type a name that does not exist yet. No filter is set and no
    // suffix is added, and the parent folder of the name is remembered.
    return RunChooser(owner, TDialogKind::SaveFile, title, {}, startPath).Path;
}
