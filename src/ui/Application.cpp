#include "ui/Application.h"
#include "store/StoreError.h"

#include "store/CardStore.h"
#include "ui/Dialogs.h"
#include "ui/Icons.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <exception>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The executable's name: what the desktop and the settings know it by.
    setApplicationName(QStringLiteral("kinlore"));
    setApplicationVersion(QStringLiteral(KINLORE_VERSION));
    // Lets the desktop match the windows to the menu entry (and its icon) on Wayland.
    setDesktopFileName(QStringLiteral(KINLORE_APP_ID));
    setWindowIcon(ApplicationIcon());
    InstallRussianTranslation(*this);
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowError(activeWindow(), QString::fromStdString(UserErrorText(error)));
    } catch (...) {
        ShowError(activeWindow(), QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}

void TApplication::InstallRussianTranslation(QApplication &app)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}
