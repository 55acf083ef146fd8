#include "app/ExportCommand.h"
#include "ui/Application.h"
#include "app/ViewerFrm.h"

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    // Commands for scripts run without a window (and without a display).
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (IsExportCommand(args))
        return RunExportCommand(args);
    TApplication app(argc, argv);
    TFrmViewer viewer;
    viewer.show();
    return app.exec();
}
