// Answers every message box and file or folder chooser of the program while it
// lives, and keeps what was asked, so that a test can check the exact texts.
#pragma once

#include "ui/Dialogs.h"

#include <QList>
#include <QString>

class TDialogRecorder {
public:
    TDialogRecorder()
    {
        SetDialogHandler([this](const TDialogRequest &request) {
            Asked << request;
            TDialogAnswer answer;
            answer.Yes = AnswerYes;
            if (request.Kind == TDialogKind::Choice)
                answer.Choice = Choices.isEmpty() ? -1 : Choices.takeFirst();
            if (request.Kind == TDialogKind::OpenFile || request.Kind == TDialogKind::SaveFile
                || request.Kind == TDialogKind::Folder)
                answer.Path = ChosenPath;
            return answer;
        });
    }
    ~TDialogRecorder() { SetDialogHandler({}); }
    TDialogRecorder(const TDialogRecorder &) = delete;
    TDialogRecorder &operator=(const TDialogRecorder &) = delete;

    QList<TDialogRequest> Asked;  // in the order shown
    bool AnswerYes = false;       // the answer to every question
    QString ChosenPath;           // the answer of every chooser; empty: cancelled
    QList<int> Choices;           // the answers to the choices, in turn; -1 when none is left
};
