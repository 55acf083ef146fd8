// Every message box and file chooser of the program goes through this module,
// so that a test can answer them and check the exact text shown.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The program's name as its main window shows it: message boxes carry it as caption.
QString ApplicationTitle();

enum class TDialogKind {
    Question,         // question icon, Yes and No
    WarningQuestion,  // warning icon, Yes and No
    Error,            // error icon, OK
    Information,      // information icon, OK
    OpenFile,         // choose an existing file
    SaveFile,         // choose a file name to write
    Folder,           // choose a folder
    Choice,           // warning icon, one button per entry of Choices
    Report,           // Text, then Details in full (can be saved), Yes and No
};

struct TDialogRequest {
    TDialogKind Kind = TDialogKind::Information;
    QString Title;          // window caption
    QString Text;           // message boxes: the message
    QString Filter;         // file choosers: Qt filter text, e.g. "Простой текстовый файл (*.txt)"
    QString StartPath;      // file and folder choosers: where they open
    QStringList Choices;    // Choice: the buttons' captions, left to right
    QString Details;        // Report: the report shown below the text
};

struct TDialogAnswer {
    bool Yes = false;  // questions: the user answered Yes
    QString Path;      // choosers: the chosen path; empty when cancelled
    int Choice = -1;   // Choice: the index of the button pressed; -1 when closed otherwise
};

using TDialogHandler = std::function<TDialogAnswer(const TDialogRequest &)>;

// Replaces the real dialogs by a handler (tests); an empty handler restores them.
void SetDialogHandler(TDialogHandler handler);

// Yes/No questions; true only for Yes.
bool AskYesNo(QWidget *owner, const QString &text);
bool AskYesNoWarning(QWidget *owner, const QString &text);
void ShowError(QWidget *owner, const QString &text);
// A question with buttons of its own; the index of the button pressed. The last
// button should be the safe answer: Enter and Escape press it.
int AskChoice(QWidget *owner, const QString &text, const QStringList &choices);
void ShowInformation(QWidget *owner, const QString &text);
// A question after a long report, which is shown whole and can be saved;
// true only for Yes.
bool AskYesNoAfterReport(QWidget *owner, const QString &text, const QString &report);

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
