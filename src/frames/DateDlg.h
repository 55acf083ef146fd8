// The date dialog: enters one card date whose day, month and year may each be
// unknown (0), through three fields, a calendar and two buttons kept in step.
#pragma once

#include "store/CardDate.h"

#include <QDialog>

class QCalendarWidget;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TDlgDate : public QDialog {
    Q_OBJECT
public:
    explicit TDlgDate(QWidget *parent = nullptr);

    // Shows the parts of date in the fields. A month above 12 or a day above
    // 31 (only a hand-edited card holds one) cannot be shown and opens as
    // unknown.
    void SetDialogDate(const TCardDate &date);
    // The card date the fields describe.
    TCardDate GetDialogDate() const;

    QSpinBox *EdtYear;
    QComboBox *CmbBxMonth;
    QSpinBox *EdtDay;
    QCalendarWidget *Clndr;
    QLabel *LblDate;
    QPushButton *BtnUnknown;
    QPushButton *BtnExact;
    QDialogButtonBox *ButtonPanel1;

private:
    void UpdateDateView();
    void ClndrChange();
    void EdtDayChange();
    void BtnUnknownClick();
    void BtnExactClick();
};

// Shows the dialog on date. True on OK, date then holding the confirmed card
// date; false otherwise, date unchanged.
bool ExecuteDateDialog(TCardDate &date, QWidget *owner = nullptr);
