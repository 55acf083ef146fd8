// Answering modal windows from a test: the modal call blocks, so the answer is
// scheduled first and runs inside the window's own event loop.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Waits (inside whatever event loop runs) until the active modal window is a
// T, then runs act on it once. act must close the window. *seen, when given,
// is set when act has run, so the caller can check that the window was shown.
template <class T>
void WhenModal(std::function<void(T &)> act, bool *seen = nullptr, int timeoutMs = 20000)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act, seen, timeoutMs] {
        T *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!window) {
            if (clock->elapsed() > timeoutMs) {
                timer->stop();
                timer->deleteLater();
                // Some other window blocks the test: close it so the test ends and fails.
                if (QWidget *other = QApplication::activeModalWidget())
                    other->close();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (seen)
            *seen = true;
        act(*window);
    });
    timer->start();
}
