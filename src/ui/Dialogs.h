// Every message box and file chooser of the program goes through this module,
// so that a test can answer them and check the exact text shown.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// The application title: the executable's name. Message boxes carry it as caption.
QString ApplicationTitle();

enum class TDialogKind {
    Question,         // question icon, Yes and No
    WarningQuestion,  // warning icon, Yes and No
    Error,            // error icon, OK
    Information,      // information icon, OK
    OpenFile,         // choose an existing file
    SaveFile,         // choose a file name to write
    Folder,           // choose a folder
};

struct TDialogRequest {
    TDialogKind Kind = TDialogKind::Information;
    QString Title;          // window caption
    QString Text;           // message boxes: the message
    QString Filter;         // file choosers: Qt filter text, e.g. "Простой текстовый файл (*.txt)"
    QString StartPath;      // file and folder choosers: where they open
};

struct TDialogAnswer {
    bool Yes = false;  // questions: the user answered Yes
    QString Path;      // choosers: the chosen path; empty when cancelled
};

using TDialogHandler = std::function<TDialogAnswer(const TDialogRequest &)>;

// Replaces the real dialogs by a handler (tests); an empty handler restores them.
void SetDialogHandler(TDialogHandler handler);

// Yes/No questions; true only for Yes.
bool AskYesNo(QWidget *owner, const QString &text);
bool AskYesNoWarning(QWidget *owner, const QString &text);
void ShowError(QWidget *owner, const QString &text);
void ShowInformation(QWidget *owner, const QString &text);

// Empty when cancelled.
QString ChooseOpenFile(QWidget *owner, const QString &title, const QString &filter = {},
                       const QString &startPath = {});
// Appends "." + defaultSuffix to a chosen name without extension. Never asks
// before replacing an existing file.
QString ChooseSaveFile(QWidget *owner, const QString &title, const QString &filter,
                       const QString &defaultSuffix);
QString ChooseFolder(QWidget *owner, const QString &title, const QString &startPath = {});
// A name for a folder that may not exist yet (a save chooser proposing
// startPath); empty when cancelled.
QString ChooseNewFolder(QWidget *owner, const QString &title, const QString &startPath);
