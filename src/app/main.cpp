#include "app/CommandLine.h"
#include "app/ViewerFrm.h"
#include "ui/Application.h"

#include <iostream>

int main(int argc, char **argv)
{
    if (std::optional<int> code = AnswerWithoutWindow(argc, argv))
        return *code;
    // Commands for scripts run without a window (and without a display).
    if (const std::optional<int> status = RunCommandLine(argc, argv, std::cout, std::cerr))
        return *status;

    TApplication app(argc, argv);
    TFrmViewer viewer;
    viewer.show();
    return app.exec();
}
