#include "app/CommandLine.h"
#include "app/ViewerFrm.h"
#include "store/Leftovers.h"
#include "ui/Application.h"

#include <iostream>
#include <QTimer>

int main(int argc, char **argv)
{
    if (const std::optional<int> code = AnswerWithoutWindow(argc, argv, std::cout, std::cerr))
        return *code;
    // What a killed run left (a half import, an export's temporary file, a
    // new card's empty folder) goes before anything else is done.
    RemoveLeftovers();
    // Commands for scripts run without a window (and without a display).
    if (const std::optional<int> status = RunCommandLine(argc, argv, std::cout, std::cerr))
        return *status;

    TApplication app(argc, argv);
    TFrmViewer viewer;
    viewer.show();
    // Once the window is up: a storage folder that is not there is said at once.
    QTimer::singleShot(0, &viewer, [&viewer] { viewer.CheckStorageFolder(); });
    return app.exec();
}
