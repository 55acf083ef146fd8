#include "ui/Progress.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

// While the work runs only the windows it opened take input (the progress
// dialog, a question asked half-way), even before the dialog shows: the work
// may be reading what the other windows show.
class TInputBlocker : public QObject {
public:
    explicit TInputBlocker(const QWidget *dialog)
    {
        opened_.insert(dialog);
        qApp->installEventFilter(this);
    }
    ~TInputBlocker() override { qApp->removeEventFilter(this); }
    TInputBlocker(const TInputBlocker &) = delete;
    TInputBlocker &operator=(const TInputBlocker &) = delete;

    bool eventFilter(QObject *target, QEvent *event) override
    {
        const auto *widget = qobject_cast<const QWidget *>(target);
        switch (event->type()) {
        case QEvent::Show:
            if (widget && widget->isWindow())
                opened_.insert(widget);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::Close:
            // A window's own object passes them on to its widgets, which are
            // judged here; a shortcut goes to its action.
            if (!widget)
                return event->type() == QEvent::Shortcut;
            return !opened_.contains(widget->window());
        default:
            return false;
        }
    }

private:
    QSet<const QWidget *> opened_;
};

} // namespace

void RunWithProgress(QWidget *owner, const QString &label, const std::function<void(const TProgressReport &)> &work)
{
    std::atomic<std::size_t> done{0}, total{0};
    std::atomic<bool> stop{false}, finished{false};
    std::exception_ptr failure;

    QProgressDialog dialog(label, QStringLiteral("Отмена"), 0, 0, owner);
    dialog.setObjectName(QStringLiteral("DlgProgress"));
    dialog.setWindowTitle(label);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(300);
    if (auto *button = dialog.findChild<QPushButton *>())
        button->setAccessibleName(QStringLiteral("Отмена"));
    dialog.setAccessibleName(label);
    // The dialog would hide itself on Cancel; it stays, saying what happens,
    // until the work has undone itself.
    QObject::disconnect(&dialog, &QProgressDialog::canceled, &dialog, &QProgressDialog::cancel);
    auto cancel = [&]() {
        stop = true;
        // What was made so far is being taken away, which may take a while.
        dialog.setLabelText(QStringLiteral("Отмена: убирается то, что уже сделано…"));
        if (auto *button = dialog.findChild<QPushButton *>())
            button->setEnabled(false);
        dialog.show();
    };
    QObject::connect(&dialog, &QProgressDialog::canceled, cancel);
    QObject::connect(&dialog, &QDialog::rejected, cancel);  // Esc
    const TInputBlocker blocker(&dialog);

    std::thread worker([&]() {
        try {
            work([&](std::size_t d, std::size_t t) {
                done = d;
                total = t;
                return !stop.load();
            });
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });

    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        if (finished) {
            loop.quit();
            return;
        }
        const std::size_t t = total;
        if (t > 0 && !stop) {
            dialog.setMaximum(static_cast<int>(std::min<std::size_t>(t, 1 << 30)));
            dialog.setValue(static_cast<int>(std::min<std::size_t>(done, t)));
        }
    });
    timer.start(30);
    loop.exec();
    worker.join();
    QObject::disconnect(&dialog, nullptr, nullptr, nullptr);  // closing is no cancel
    dialog.close();
    if (failure)
        std::rethrow_exception(failure);
}

void OnWindowThread(const std::function<void()> &task)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        task();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        application,
        [&] {
            try {
                task();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}
