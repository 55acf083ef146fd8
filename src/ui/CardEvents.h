// News about cards that every open window must follow: a card removed in a
// picker or a tree window is gone from the main window's list as well.
#pragma once

#include <QObject>
#include <string>

class TCardEvents : public QObject {
    Q_OBJECT
public:
    // The one instance of the process.
    static TCardEvents &Instance();

    void NotifyRemoved(const std::string &storagePath, const std::string &identifier)
    {
        emit CardRemoved(storagePath, identifier);
    }

signals:
    // The card's folder is gone from the storage, and the links to it with it.
    void CardRemoved(const std::string &storagePath, const std::string &identifier);
};
