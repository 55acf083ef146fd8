// Long work (an import, an export) on a worker thread while a modal progress
// dialog shows how far it got; its Cancel asks the work to stop.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>

class QWidget;

// Told how far the work got; false when the user asked it to stop.
using TProgressReport = std::function<bool(std::size_t done, std::size_t total)>;

// Runs work(report) on another thread and waits for it, keeping the window
// alive; an exception that leaves work is thrown again here. The dialog
// (object name "DlgProgress", label text, a "Отмена" button) shows only when
// the work takes longer than a moment.
void RunWithProgress(QWidget *owner, const QString &label, const std::function<void(const TProgressReport &)> &work);
