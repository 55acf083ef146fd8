// The editor's events tab: the card's events in date order, with commands
// to add, change and remove one. It holds the card's details while the
// editor is open; the editor saves them with the card.
#pragma once

#include "store/CardDetails.h"
#include "ui/PersonPicker.h"

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

class TEventsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TEventsPanel(QWidget *parent = nullptr);

    // Where participants' cards are found and the scans of citations go.
    void SetContext(const std::string &storagePath, const QString &documentsFolder, const TPersonPicker &picker);
    void SetDetails(const TCardDetails &details);
    const TCardDetails &Details() const { return details_; }
    // The birth and death events take the card's dates (an event is added for
    // a known date). With dropBare, such an event that says nothing besides
    // a date the card no longer has goes.
    void JoinDates(const TPersonRecord &card, bool dropBare);
    // The event shown in a row (date order).
    int EventAt(int row) const;

    QTreeWidget *LstEvents;
    QPushButton *BtnAdd;
    QPushButton *BtnEdit;
    QPushButton *BtnRemove;
    QPushButton *BtnParse;

signals:
    // The user changed, added or removed an event: the card's dates follow
    // the birth and death events.
    void EventsEdited();
    // «Разобрать сведения из GEDCOM» was pressed: the editor holds the biography.
    void ParseRequested();

public:
    // Opens the dialog on an event (-1 adds one); true when it was changed.
    bool EditEvent(int index);
    void RemoveEvent(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Fill();
    int CurrentEvent() const;
    void Select(int index);

    std::string storagePath_;
    QString documents_;
    TPersonPicker picker_;
    TCardDetails details_;
    std::vector<int> order_;  // row -> index into details_.Events
};
