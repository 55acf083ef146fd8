#include "ui/ShellOps.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace {

void OpenLocal(const std::string &path)
{
    // An empty path would become an empty URL, which some desktops open as the
    // home folder: ask nothing instead.
    if (path.empty())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

} // namespace

void ShellOpenFile(QWidget *, const std::string &filePath, const std::string &)
{
    // The desktop's launcher chooses the working folder itself; the program
    // relies on nothing beyond handing the file over.
    OpenLocal(filePath);
}

void ShellExploreFolder(QWidget *, const std::string &folderPath)
{
    OpenLocal(folderPath);
}
