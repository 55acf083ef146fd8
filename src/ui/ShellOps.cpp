#include "ui/ShellOps.h"

#include "ui/Dialogs.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace {

bool OpenLocal(const std::string &path)
{
    // An empty path would become an empty URL, which some desktops open as the
    // home folder: ask nothing instead.
    if (path.empty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

} // namespace

bool ShellOpenFile(QWidget *owner, const std::string &filePath, const std::string &)
{
    // The desktop's launcher chooses the working folder itself; the program
    // relies on nothing beyond handing the file over.
    if (filePath.empty() || OpenLocal(filePath))
        return true;
    ShowError(owner, QStringLiteral("Не удалось открыть файл \"%1\": на этом компьютере нет программы, "
                                    "которая открывает такие файлы, или рабочий стол не ответил.")
                         .arg(QString::fromStdString(filePath)));
    return false;
}

bool ShellExploreFolder(QWidget *owner, const std::string &folderPath)
{
    if (folderPath.empty() || OpenLocal(folderPath))
        return true;
    ShowError(owner, QStringLiteral("Не удалось показать папку \"%1\": рабочий стол не открыл её.")
                         .arg(QString::fromStdString(folderPath)));
    return false;
}
