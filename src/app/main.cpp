#include "ui/Application.h"
#include "app/ViewerFrm.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TFrmViewer viewer;
    viewer.show();
    return app.exec();
}
