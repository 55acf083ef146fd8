// Long work (an import, an export, the check, a tree or chart file) on a
// worker thread while a window-modal progress dialog shows how far it got;
// its Cancel asks the work to stop.
#pragma once

#include "store/ProgressReport.h"

#include <QString>
#include <functional>

class QWidget;

// Runs work(report) on another thread and waits for it, keeping the window
// alive; an exception that leaves work is thrown again here. The dialog
// (object name "DlgProgress", label text, a "Отмена" button) shows only when
// the work takes longer than a moment. report may be called from any thread.
void RunWithProgress(QWidget *owner, const QString &label, const std::function<void(const TProgressReport &)> &work);

// Runs task on the window thread and waits for it: for work running behind
// the progress dialog that has to ask the user something half-way.
void OnWindowThread(const std::function<void()> &task);
