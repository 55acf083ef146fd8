#include "ui/Application.h"
#include "app/ViewerFrm.h"

#include <QTimer>

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TFrmViewer viewer;
    viewer.show();
    // Once the window is up: a storage folder that is not there is said at once.
    QTimer::singleShot(0, &viewer, [&viewer] { viewer.CheckStorageFolder(); });
    return app.exec();
}
