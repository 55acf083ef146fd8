#include "ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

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
