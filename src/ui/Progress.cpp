#include "ui/Progress.h"

#include <QEventLoop>
#include <algorithm>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <exception>
#include <thread>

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
    QObject::connect(&dialog, &QProgressDialog::canceled, [&]() { stop = true; });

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
    dialog.close();
    if (failure)
        std::rethrow_exception(failure);
}
