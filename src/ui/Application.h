// The application object. An exception that leaves an event handler (a card
// file that cannot be written, say) is shown to the user in a message box
// captioned with the application title, and the program goes on.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Loads Qt's own Russian texts (standard buttons, file dialogs).
    static void InstallRussianTranslation(QApplication &app);
};
