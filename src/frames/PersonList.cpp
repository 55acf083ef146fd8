/*
 * Keeps a list of related people, each entry showing a display name and carrying the card
 * identifier as raw bytes in the item's data. SetIdentifiers and Identifiers convert between the
 * list and CR LF separated text, and AddPerson, RemovePerson and ClearPersons change it without
 * signalling. Only the tool bar's two buttons emit PersonsChanged: adding goes through the picker
 * callback and the own-card check, and removing needs exactly one selected entry. Display names
 * are looked up under the storage path that is current when the entry is added.
 */
#include "frames/PersonList.h"

#include "ui/Accessibility.h"
#include "ui/Dialogs.h"
#include "ui/Icons.h"
#include "store/DisplayText.h"
#include "store/Links.h"
#include "store/ListText.h"

#include <QListWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Identifiers are folder names: kept as the exact bytes, whatever their encoding.
constexpr int IdentifierRole = Qt::UserRole;

} // namespace

QString OwnCardRefusedText()
{
    return QStringLiteral(
        "Эту карточку нельзя выбрать: человек не может быть сам себе матерью, отцом, супругом или ребёнком.");
}

TFrmPersonList::TFrmPersonList(QWidget *parent) : QWidget(parent)
{
    TlBr = new QToolBar(this);
    TlBr->setObjectName(QStringLiteral("TlBr"));
    TlBr->setIconSize(QSize(16, 16));
    TlBr->setFixedHeight(26);
    TlBtnAdd = new QToolButton(TlBr);
    TlBtnAdd->setObjectName(QStringLiteral("TlBtnAdd"));
    TlBtnAdd->setIcon(CommandImage(0));
    TlBtnAdd->setAutoRaise(true);
    TlBtnRemove = new QToolButton(TlBr);
    TlBtnRemove->setObjectName(QStringLiteral("TlBtnRemove"));
    TlBtnRemove->setIcon(CommandImage(5));
    TlBtnRemove->setAutoRaise(true);
    TlBtnAdd->setAccessibleName(QStringLiteral("Добавить человека"));
    TlBtnAdd->setToolTip(TlBtnAdd->accessibleName());
    TlBtnRemove->setAccessibleName(QStringLiteral("Убрать выбранного человека"));
    TlBtnRemove->setToolTip(TlBtnRemove->accessibleName());
    TlBr->addWidget(TlBtnAdd);
    TlBr->addWidget(TlBtnRemove);
    NameOverflowButton(TlBr);

    LstBxPersons = new QListWidget(this);
    LstBxPersons->setObjectName(QStringLiteral("LstBxPersons"));
    // With single selection at most one entry is selected, which is what the remove button
    // requires.
    LstBxPersons->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TlBr);
    layout->addWidget(LstBxPersons);

    connect(TlBtnAdd, &QToolButton::clicked, this, &TFrmPersonList::TlBtnAddClick);
    connect(TlBtnRemove, &QToolButton::clicked, this, &TFrmPersonList::TlBtnRemoveClick);
}

TFrmPersonList::~TFrmPersonList()
{
    ClearPersons();
}

void TFrmPersonList::SetStoragePath(const std::string &path)
{
    // Only later AddPerson calls use the new path; entries already listed keep the names looked up
    // before.
    if (path != storagePath_)
        storagePath_ = path;
}

std::string TFrmPersonList::Identifiers() const
{
    std::string text;
    for (int i = 0; i < Count(); ++i) {
        // The separator goes before every entry but the first, so entries a and b give "a\r\nb"
        // and an empty list gives an empty string.
        if (!text.empty())
            text += "\r\n";
        text += Identifier(i);
    }
    return text;
}

void TFrmPersonList::SetIdentifiers(const std::string &text)
{
    ClearPersons();
    // An empty entry would end the list when the card is read again, hiding
    // every entry after it: empty lines give none.
    for (const std::string &identifier : SplitList(text))
        AddPerson(identifier);
}

int TFrmPersonList::AddPerson(const std::string &identifier)
{
    auto *item = new QListWidgetItem(QString::fromStdString(PersonDisplayName(storagePath_, identifier)));
    // Identifier reads these bytes back, so it returns exactly what was added, whatever the
    // display name shows.
    item->setData(IdentifierRole, QByteArray::fromStdString(identifier));
    LstBxPersons->addItem(item);
    // addItem appends, so the new entry's index is the count less one.
    return LstBxPersons->count() - 1;
}

void TFrmPersonList::RemovePerson(int index)
{
    delete LstBxPersons->takeItem(index);
}

void TFrmPersonList::ClearPersons()
{
    LstBxPersons->clear();
}

int TFrmPersonList::Count() const
{
    return LstBxPersons->count();
}

std::string TFrmPersonList::Identifier(int index) const
{
    QListWidgetItem *item = LstBxPersons->item(index);
    // An index with no entry gives an empty identifier.
    return item ? item->data(IdentifierRole).toByteArray().toStdString() : std::string();
}

void TFrmPersonList::SetReadOnly(bool value)
{
    if (value == readOnly_)
        return;
    readOnly_ = value;
    TlBr->setVisible(!value);
}

void TFrmPersonList::TlBtnAddClick()
{
    std::string identifier;
    // "Nobody" from the picker adds nothing: an empty entry would cut the list short.
    if (!picker_ || !picker_(this, identifier) || identifier.empty())
        return;
    // The check runs only once an own identifier has been set; a refused choice shows the message
    // over the window and leaves the list unchanged.
    if (!ownIdentifier_.empty() && SameIdentifier(identifier, ownIdentifier_)) {
        ShowError(window(), OwnCardRefusedText());
        return;
    }
    int index = AddPerson(identifier);
    // The new entry becomes current. Only this user action emits PersonsChanged; calling AddPerson
    // directly does not.
    LstBxPersons->setCurrentRow(index);
    emit PersonsChanged();
}

void TFrmPersonList::TlBtnRemoveClick()
{
    QList<QListWidgetItem *> selected = LstBxPersons->selectedItems();
    // With no entry selected nothing is removed and no signal goes out.
    if (selected.size() != 1)
        return;
    RemovePerson(LstBxPersons->row(selected.first()));
    emit PersonsChanged();
}
