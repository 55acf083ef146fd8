#include "app/CommandLine.h"
#include "app/ViewerFrm.h"
#include "ui/Application.h"

int main(int argc, char **argv)
{
    if (std::optional<int> code = AnswerWithoutWindow(argc, argv))
        return *code;

    TApplication app(argc, argv);
    TFrmViewer viewer;
    viewer.show();
    return app.exec();
}
