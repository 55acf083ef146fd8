#include "app/ViewerFrm.h"

TFrmViewer::TFrmViewer(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Фамильное древо"));
    resize(778, 515);
}
