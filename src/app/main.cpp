#include "app/CommandLine.h"
#include "app/ViewerFrm.h"
#include "ui/Application.h"

#include <QTimer>

int main(int argc, char **argv)
{
    if (std::optional<int> code = AnswerWithoutWindow(argc, argv))
        return *code;

    TApplication app(argc, argv);
    TFrmViewer viewer;
    viewer.show();
    // Once the window is up: a storage folder that is not there is said at once.
    QTimer::singleShot(0, &viewer, [&viewer] { viewer.CheckStorageFolder(); });
    return app.exec();
}
