/*
 * Shows a card's events in a tree widget, in the order EventsInDateOrder gives, and keeps its own
 * copy of the details that the owner sets and reads back. order_ maps each visible row to an index
 * into details_.Events, so every handler turns a row into an event index through EventAt before
 * touching the vector. Fill rebuilds the rows and order_ together after each change. Adding,
 * editing and removing come from the buttons, from item activation and from the Insert and Delete
 * keys. Each accepted change refills the list and emits EventsEdited. SetContext should come
 * before editing, since the dialog is built from its values.
 */
#include "editor/EventsPanel.h"

#include "editor/DetailsSources.h"
#include "editor/EventDlg.h"
#include "frames/logic/PersonSummary.h"
#include "ui/Dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

// An event that holds only its kind and date: what the card's own date makes.
bool Bare(const TEvent &event)
{
    // Copies only Kind and Date into a default event; equality with the original then means every
    // other field is still at its default.
    TEvent bare;
    bare.Kind = event.Kind;
    bare.Date = event.Date;
    return event == bare;
}

} // namespace

TEventsPanel::TEventsPanel(QWidget *parent) : QWidget(parent)
{
    LstEvents = new QTreeWidget(this);
    LstEvents->setObjectName(QStringLiteral("LstEvents"));
    LstEvents->setAccessibleName(QStringLiteral("События"));
    LstEvents->setRootIsDecorated(false);
    LstEvents->setAllColumnsShowFocus(true);
    LstEvents->setHeaderLabels(
        {QStringLiteral("Дата"), QStringLiteral("Событие"), QStringLiteral("Место"), QStringLiteral("Источники")});
    // Lets eventFilter see the list's key presses, so Delete and Insert work while the list has
    // focus.
    LstEvents->installEventFilter(this);
    BtnAdd = NewTextButton(QStringLiteral("&Добавить..."), "BtnEventAdd", QStringLiteral("Добавить событие"));
    BtnEdit = NewTextButton(QStringLiteral("&Изменить..."), "BtnEventEdit", QStringLiteral("Изменить событие"));
    BtnRemove = NewTextButton(QStringLiteral("&Удалить"), "BtnEventRemove", QStringLiteral("Удалить событие"));
    BtnParse = NewTextButton(QStringLiteral("&Разобрать сведения\nиз GEDCOM"), "BtnParseSection",
                         QStringLiteral("Разобрать сведения из GEDCOM"));
    BtnParse->setToolTip(QStringLiteral("Превратить строки, записанные в биографии импортом GEDCOM, в события"));
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {BtnAdd, BtnEdit, BtnRemove})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(BtnParse);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LstEvents, 1);
    layout->addLayout(buttons);

    // -1 tells EditEvent to create a new event instead of changing one.
    connect(BtnAdd, &QPushButton::clicked, this, [this] { EditEvent(-1); });
    connect(BtnEdit, &QPushButton::clicked, this, [this] { EditEvent(CurrentEvent()); });
    connect(BtnRemove, &QPushButton::clicked, this, [this] { RemoveEvent(CurrentEvent()); });
    connect(BtnParse, &QPushButton::clicked, this, &TEventsPanel::ParseRequested);
    // The activated item's row is mapped through order_, because rows follow date order and not
    // the vector's order.
    connect(LstEvents, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { EditEvent(EventAt(LstEvents->indexOfTopLevelItem(item))); });
}

void TEventsPanel::SetContext(const std::string &storagePath, const QString &documentsFolder,
                              const TPersonPicker &picker)
{
    storagePath_ = storagePath;
    documents_ = documentsFolder;
    picker_ = picker;
}

void TEventsPanel::SetDetails(const TCardDetails &details)
{
    details_ = details;
    Fill();
}

void TEventsPanel::JoinDates(const TPersonRecord &card, bool dropBare)
{
    const int selected = CurrentEvent();
    // The selected event is copied by value before JoinCardDates, which may add or erase events
    // and so move or invalidate this pointer; afterwards the copy is searched for by equality to
    // select it again.
    const TEvent *kept = selected >= 0 ? &details_.Events[static_cast<std::size_t>(selected)] : nullptr;
    const TEvent keptEvent = kept ? *kept : TEvent{};
    JoinCardDates(card, details_);
    if (dropBare)
        for (TEventKind kind : {TEventKind::Birth, TEventKind::Death}) {
            const auto it = std::find_if(details_.Events.begin(), details_.Events.end(),
                                         [&](const TEvent &e) { return e.Kind == kind; });
            if (it != details_.Events.end() && IsUnknownDate(it->Date) && Bare(*it))
                details_.Events.erase(it);
        }
    Fill();
    // If the selected event itself was changed by the join, no equal event is found, and the first
    // row chosen by Fill stays selected.
    if (kept) {
        const auto it = std::find(details_.Events.begin(), details_.Events.end(), keptEvent);
        if (it != details_.Events.end())
            Select(static_cast<int>(it - details_.Events.begin()));
    }
}

int TEventsPanel::EventAt(int row) const
{
    // A row outside order_ gives -1; with three rows, row 3 gives -1.
    return row >= 0 && static_cast<std::size_t>(row) < order_.size() ? order_[static_cast<std::size_t>(row)] : -1;
}

int TEventsPanel::CurrentEvent() const
{
    QTreeWidgetItem *item = LstEvents->currentItem();
    return item ? EventAt(LstEvents->indexOfTopLevelItem(item)) : -1;
}

void TEventsPanel::Select(int index)
{
    // The reverse of EventAt: with order_ = {2, 0, 1}, Select(0) finds 0 at position 1 and selects
    // row 1.
    const auto it = std::find(order_.begin(), order_.end(), index);
    if (it != order_.end())
        LstEvents->setCurrentItem(LstEvents->topLevelItem(static_cast<int>(it - order_.begin())));
}

void TEventsPanel::Fill()
{
    // Rebuilt before the rows so that each row's position matches its entry in order_.
    order_ = EventsInDateOrder(details_.Events);

    LstEvents->clear();
    for (int i : order_) {
        const TEvent &e = details_.Events[static_cast<std::size_t>(i)];
        auto *item = new QTreeWidgetItem(LstEvents);
        item->setText(0, Q(DateValueText(e.Date)));
        std::string name = EventName(e);
        if (!e.Description.empty())
            name += ": " + e.Description;
        item->setText(1, Q(name));
        item->setText(2, Q(e.Place));
        if (!e.Citations.empty()) {
            QString cited = Q(CitationText(details_, e.Citations.front()));
            if (e.Citations.size() > 1)
                cited += QStringLiteral(" (и ещё %1)").arg(e.Citations.size() - 1);
            item->setText(3, cited);
        }
    }
    // Only the first three columns are sized to their contents; the sources column is not.
    for (int c = 0; c < 3; ++c)
        LstEvents->resizeColumnToContents(c);
    // clear() also drops the current item, so after each refill the first row is selected; callers
    // that want another row call Select afterwards.
    if (!order_.empty() && !LstEvents->currentItem())
        LstEvents->setCurrentItem(LstEvents->topLevelItem(0));
    BtnEdit->setEnabled(!order_.empty());
    BtnRemove->setEnabled(!order_.empty());
}

bool TEventsPanel::EditEvent(int index)
{
    // Negative means a new event; an index past the end is refused without opening the dialog.
    if (index >= static_cast<int>(details_.Events.size()))
        return false;
    TDlgEvent dialog(storagePath_, documents_, picker_, this);
    TEvent event;
    if (index >= 0)
        event = details_.Events[static_cast<std::size_t>(index)];
    else
        event.Kind = TEventKind::Baptism;
    dialog.SetEvent(event, details_.Sources);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The snapshot of cited sources is taken before the dialog's sources and event are stored, and
    // DropUncitedSources is given it after the change.
    const std::vector<bool> cited = CitedSources(details_);
    details_.Sources = dialog.Sources();
    if (index >= 0) {
        details_.Events[static_cast<std::size_t>(index)] = dialog.Event();
    } else {
        details_.Events.push_back(dialog.Event());
        // The appended event's index is its vector position; Select then finds the row it landed
        // on in date order.
        index = static_cast<int>(details_.Events.size()) - 1;
    }
    DropUncitedSources(details_, cited);
    Fill();
    Select(index);
    emit EventsEdited();
    return true;
}

void TEventsPanel::RemoveEvent(int index)
{
    if (index < 0 || index >= static_cast<int>(details_.Events.size()))
        return;
    // The reference is used only for the question, which comes before the erase.
    const TEvent &event = details_.Events[static_cast<std::size_t>(index)];
    if (!AskYesNo(this, QStringLiteral("Удалить событие «%1»%2?")
                            .arg(Q(EventName(event)),
                                 IsUnknownDate(event.Date) ? QString() : QStringLiteral(" (%1)").arg(Q(DateValueText(event.Date))))))
        return;
    const std::vector<bool> cited = CitedSources(details_);
    details_.Events.erase(details_.Events.begin() + index);
    DropUncitedSources(details_, cited);
    Fill();
    emit EventsEdited();
}

bool TEventsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LstEvents && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete) {
            RemoveEvent(CurrentEvent());
            // Returning true consumes the key, so the tree does not handle it as well.
            return true;
        }
        if (key == Qt::Key_Insert) {
            EditEvent(-1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
