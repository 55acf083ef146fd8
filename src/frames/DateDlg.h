// The date dialog: enters one date as the records write it. Three fields
// (year, month, day, each possibly unknown), a calendar and two buttons are
// kept in step; beside them the date's calendar, its qualifier ("около",
// "до", "между ... и ..."), a second date for ranges, and a text field that
// reads a date as people type it ("12 янв. 1850 по ст. ст.") and keeps that
// wording. Below them a label shows the date as the program writes it.
#pragma once

#include "store/CardDate.h"
#include "store/DateValue.h"

#include <QDialog>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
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
    // The card date the fields describe (the first date, in its own calendar).
    TCardDate GetDialogDate() const;
    // The whole date: calendar, qualifier, both dates and the wording.
    void SetDialogValue(const TDateValue &value);
    TDateValue GetDialogValue() const;
    // Reads the text field into the fields. False when it cannot be read: the
    // message stands below the field, and what was typed stays in it.
    bool ApplyText();

    QSpinBox *EdtYear;
    QComboBox *CmbBxMonth;
    QSpinBox *EdtDay;
    QCalendarWidget *Clndr;
    QLabel *LblDate;
    QPushButton *BtnUnknown;
    QPushButton *BtnExact;
    QDialogButtonBox *ButtonPanel1;
    QComboBox *CmbBxCalendar;   // in the order of TCalendar
    QComboBox *CmbBxQualifier;  // in the order of TDateQualifier
    QWidget *PnlSecond;         // the second date of a range
    QSpinBox *EdtYear2;
    QComboBox *CmbBxMonth2;
    QSpinBox *EdtDay2;
    QLineEdit *EdtText;
    QLabel *LblTextError;
    QCheckBox *ChckBxJulianDefault;
    QSpinBox *EdtJulianYear;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateDateView();
    void ClndrChange();
    void EdtDayChange();
    void BtnUnknownClick();
    void BtnExactClick();
    void CmbBxCalendarChange();
    void CmbBxQualifierChange();
    void JulianDefaultChange();
    void Accept();
    void FillMonths(QComboBox *box, TCalendar calendar);
    void SetFields(const TDatePart &first, const TDatePart &second);
    TCalendar Calendar() const;
    TDateTextOptions TextOptions() const;

    QFormLayout *kind_;
    bool dual_[2] = {false, false};  // the dates' double years, which no field shows
    std::string wording_;       // the wording of the text the fields were last read from
    QString applied_;           // that text as typed
    bool settingFields_ = false;
    bool calendarChosen_ = false;  // the calendar was chosen (or opened with a date): the default no longer applies
};

// Shows the dialog on date. True on OK, date then holding the confirmed card
// date (the first date, as the record writes it); false otherwise, date unchanged.
bool ExecuteDateDialog(TCardDate &date, QWidget *owner = nullptr);
// The same for a whole date.
bool ExecuteDateDialog(TDateValue &date, QWidget *owner = nullptr);
