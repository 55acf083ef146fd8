#include "ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

TDialogHandler &Handler()
{
    static TDialogHandler handler;
    return handler;
}

TDialogAnswer Run(QWidget *owner, const TDialogRequest &request)
{
    if (Handler())
        return Handler()(request);

    TDialogAnswer answer;
    switch (request.Kind) {
    case TDialogKind::Question:
    case TDialogKind::WarningQuestion: {
        QMessageBox box(request.Kind == TDialogKind::Question ? QMessageBox::Question : QMessageBox::Warning,
                        request.Title, request.Text, QMessageBox::Yes | QMessageBox::No, owner);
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
            box.setDefaultButton(static_cast<QPushButton *>(buttons.last()));
            box.setEscapeButton(buttons.last());
        }
        box.exec();
        answer.Choice = static_cast<int>(buttons.indexOf(box.clickedButton()));
        break;
    }
    case TDialogKind::OpenFile:
        answer.Path = QFileDialog::getOpenFileName(owner, request.Title, request.StartPath, request.Filter);
        break;
    case TDialogKind::SaveFile:
        answer.Path = QFileDialog::getSaveFileName(owner, request.Title, request.StartPath, request.Filter,
                                                   nullptr, QFileDialog::DontConfirmOverwrite);
        break;
    case TDialogKind::Folder:
        answer.Path = QFileDialog::getExistingDirectory(owner, request.Title, request.StartPath);
        break;
    }
    return answer;
}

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
    request.StartPath = startPath;
    return Run(owner, request);
}

} // namespace

QString ApplicationTitle()
{
    return QStringLiteral("kinlore");
}

void SetDialogHandler(TDialogHandler handler)
{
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

QString ChooseOpenFile(QWidget *owner, const QString &title, const QString &filter, const QString &startPath)
{
    return RunChooser(owner, TDialogKind::OpenFile, title, filter, startPath).Path;
}

QString ChooseSaveFile(QWidget *owner, const QString &title, const QString &filter, const QString &defaultSuffix)
{
    QString path = RunChooser(owner, TDialogKind::SaveFile, title, filter, {}).Path;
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
    return RunChooser(owner, TDialogKind::SaveFile, title, {}, startPath).Path;
}
