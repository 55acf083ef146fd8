#include "ui/Icons.h"

#include <QApplication>
#include <QDirIterator>
#include <QStyle>

namespace {

struct TImageSource {
    const char *themeName;            // freedesktop icon name
    const char *secondThemeName;      // a second choice some themes have
    QStyle::StandardPixmap fallback;  // used when the desktop theme has neither
};

const TImageSource Images[] = {
    {"list-add", "document-new", QStyle::SP_FileDialogNewFolder},
    {"document-edit", "document-properties", QStyle::SP_FileDialogDetailedView},
    {"go-down", "go-bottom", QStyle::SP_ArrowDown},
    {"go-up", "go-top", QStyle::SP_ArrowUp},
    {"help-about", "dialog-information", QStyle::SP_MessageBoxInformation},
    {"list-remove", "edit-delete", QStyle::SP_TrashIcon},
    {"folder-open", "folder", QStyle::SP_DirOpenIcon},
};

} // namespace

QIcon CommandImage(int index)
{
    if (index < 0 || index >= int(std::size(Images)))
        return {};
    const TImageSource &source = Images[index];
    for (const char *name : {source.themeName, source.secondThemeName}) {
        QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull())
            return icon;
    }
    return QApplication::style()->standardIcon(source.fallback);
}

QIcon ApplicationIcon()
{
    static const bool builtIn = [] {
        Q_INIT_RESOURCE(kinlore_icon);
        return true;
    }();
    Q_UNUSED(builtIn);
    // Installed, the icon is in the desktop's theme (which may draw its own); run from
    // the build folder, the theme has none and the copy built into the program is used.
    QIcon icon = QIcon::fromTheme(QStringLiteral(KINLORE_APP_ID));
    if (!icon.isNull())
        return icon;
    QDirIterator sizes(QStringLiteral(":/kinlore/icons"), {QStringLiteral("*.png")});
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    return icon;
}
