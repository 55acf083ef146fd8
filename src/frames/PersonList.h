// A list of related people (spouses, children, brothers and sisters) with a
// small tool bar to add a person from the card list and to remove one.
#pragma once

#include "ui/PersonPicker.h"

#include <QString>
#include <QWidget>
#include <string>

class QListWidget;
class QToolBar;
class QToolButton;

// The message for a card chosen as its own relative.
QString OwnCardRefusedText();

class TFrmPersonList : public QWidget {
    Q_OBJECT
public:
    explicit TFrmPersonList(QWidget *parent = nullptr);
    ~TFrmPersonList() override;

    // How the add button lets the user choose a person.
    void SetPicker(TPersonPicker picker) { picker_ = std::move(picker); }

    // The storage folder in which identifiers are looked up.
    void SetStoragePath(const std::string &path);
    const std::string &StoragePath() const { return storagePath_; }

    // The card whose list this is: the add button refuses it (no one is his
    // own spouse or child).
    void SetOwnIdentifier(const std::string &identifier) { ownIdentifier_ = identifier; }

    // The identifiers in list order, separated by CR LF, none after the last.
    std::string Identifiers() const;
    // Replaces the list by the lines of text (empty lines are no entries);
    // selects nothing.
    void SetIdentifiers(const std::string &text);

    // Appends an entry showing the card's display name; returns its index.
    int AddPerson(const std::string &identifier);
    void RemovePerson(int index);
    void ClearPersons();
    int Count() const;
    std::string Identifier(int index) const;

    // True hides the tool bar: the list can then only be looked at.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);

    QToolBar *TlBr;
    QToolButton *TlBtnAdd;
    QToolButton *TlBtnRemove;
    QListWidget *LstBxPersons;

signals:
    // The user added or removed an entry.
    void PersonsChanged();

private:
    void TlBtnAddClick();
    void TlBtnRemoveClick();

    std::string storagePath_;
    std::string ownIdentifier_;
    TPersonPicker picker_;
    bool readOnly_ = false;
};
