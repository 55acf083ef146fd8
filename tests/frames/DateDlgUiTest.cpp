/*
 * Drives the date dialog as a user would and checks its fields, label, calendar and the value it
 * returns. RunDialog posts a zero-delay callback and then calls ExecuteDateDialog. The callback
 * runs inside the modal dialog's event loop, carries out the test's actions and checks, and closes
 * the dialog with OK or Cancel. Some tests pass a TCardDate string and others a TDateValue that
 * holds qualifiers, calendars and typed wording; results are compared through FormatDateValue. One
 * test changes the global Options and puts them back at the end.
 */
#include "frames/DateDlg.h"
#include "store/CardDate.h"
#include "store/DateValue.h"
#include "store/Options.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Runs ExecuteDateDialog on date (a card date or a whole date value); act
// works on the open dialog and then presses OK (or Cancel).
template <typename TDate>
bool RunDialog(TDate &date, const std::function<void(TDlgDate &)> &act, bool ok = true)
{
    // Set only when the callback found the modal dialog. If it had not, act would never run and
    // the test would pass without checking anything, hence the qFatal below.
    bool seen = false;
    // ExecuteDateDialog blocks until the dialog closes, so this zero timer fires inside the
    // dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TDlgDate *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        act(*dialog);
        QDialogButtonBox::StandardButton button = ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel;
        // The button is clicked rather than calling accept, so the dialog's own OK handling runs;
        // that handling may read the text field and keep the dialog open.
        QTest::mouseClick(dialog->ButtonPanel1->button(button), Qt::LeftButton);
    });
    // The result is true only when OK closed the dialog; on Cancel the date keeps its value.
    bool result = ExecuteDateDialog(date);
    if (!seen)
        qFatal("the date dialog was not shown modally");
    return result;
}

// Types into the text field as a user types (QTest::keyClicks has Latin-1
// only), then presses Enter.
void TypeText(TDlgDate &dialog, const QString &text)
{
    // Cleared first so the typed text replaces the wording the dialog filled in from the date.
    dialog.EdtText->clear();
    for (const QChar c : text)
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // Each character is sent as a press and a release that carry it as text with no key
            // code, so non-Latin letters reach the line edit.
            QKeyEvent key(type, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(dialog.EdtText, &key);
        }
    // Enter makes the dialog read the text into the fields, so the callers' checks come after it.
    QTest::keyClick(dialog.EdtText, Qt::Key_Return);
}

} // namespace

// A Qt Test object: each private slot is one test, and Opens_data supplies the rows that Opens
// runs over.
class DateDlgUiTest : public QObject {
    Q_OBJECT
private slots:
    void Opens_data();
    void Opens();
    void CalendarPickFillsFields();
    void DayZeroHidesCalendarAndBack();
    void UnknownAndTodayButtons();
    void CancelKeepsDate();
    void YearCannotExceedFourDigits();
    void ImpossibleDayIsReturnedAsEntered();
    void TypedTextFillsTheFieldsAndKeepsItsWording();
    void WrongTextSaysWhyAndKeepsWhatWasTyped();
    void QualifierAndSecondDate();
    void OldStyleIsTheDefaultBeforeTheChosenYear();
    void EveryControlHasAName();
};

// Each row gives the stored date, the year, month and day fields it should open with, the label,
// the calendar date and the value OK returns without changes.
void DateDlgUiTest::Opens_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QDate>("calendar");  // invalid: calendar hidden
    QTest::addColumn<QString>("onOk");    // what OK without changes returns

    // An unknown date opens with zeros in every field and an empty label.
    QTest::newRow("unknown") << "00.00.0000" << 0 << 0 << 0 << "" << QDate() << "00.00.0000";
    QTest::newRow("month and year") << "00.03.1950" << 1950 << 3 << 0 << "Март 1950 года" << QDate()
                                    << "00.03.1950";
    // Only a date with day, month and year known shows the calendar.
    QTest::newRow("full date") << "15.03.1950" << 1950 << 3 << 15 << "15.03.1950" << QDate(1950, 3, 15)
                               << "15.03.1950";
    // A known day with an unknown year: no calendar date, day 0 of the count.
    QTest::newRow("day without year") << "10.05.0000" << 0 << 5 << 10 << "" << QDate(1899, 12, 30)
                                      << "10.05.0000";
    // Days the month does not have: the numbers as stored, the calendar on
    // the month's last day.
    QTest::newRow("31 April") << "31.04.2000" << 2000 << 4 << 31 << "31.04.2000" << QDate(2000, 4, 30)
                              << "31.04.2000";
    // 1900 is not a Gregorian leap year, so the calendar falls back to the 28th. 2000 is a leap
    // year, so the next row keeps the 29th.
    QTest::newRow("29 February 1900") << "29.02.1900" << 1900 << 2 << 29 << "29.02.1900" << QDate(1900, 2, 28)
                                      << "29.02.1900";
    QTest::newRow("29 February 2000") << "29.02.2000" << 2000 << 2 << 29 << "29.02.2000" << QDate(2000, 2, 29)
                                      << "29.02.2000";
    // Parts no field can show (a hand-edited card) open as unknown.
    QTest::newRow("month 13, day 45") << "45.13.1950" << 1950 << 0 << 0 << "1950 год" << QDate()
                                      << "00.00.1950";
    // Text that is no date at all opens as unknown, and OK writes back the all-zero form.
    QTest::newRow("garbage") << "xx.yy" << 0 << 0 << 0 << "" << QDate() << "00.00.0000";
}

// For each row this opens the dialog, checks the fields inside the callback, presses OK without
// changes and compares what was written back.
void DateDlgUiTest::Opens()
{
    QFETCH(QString, date);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, label);
    QFETCH(QDate, calendar);
    QFETCH(QString, onOk);

    TCardDate value = date.toStdString();
    bool checked = false;
    bool ok = RunDialog(value, [&](TDlgDate &dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Установка даты"));
        QCOMPARE(dialog.EdtYear->value(), year);
        QCOMPARE(dialog.CmbBxMonth->currentIndex(), month);
        QCOMPARE(dialog.EdtDay->value(), day);
        QCOMPARE(dialog.LblDate->text(), label);
        QCOMPARE(dialog.Clndr->isVisible(), calendar.isValid());
        if (calendar.isValid())
            QCOMPARE(dialog.Clndr->selectedDate(), calendar);
        // A failing QCOMPARE returns from the lambda only, so checked stays false and the QVERIFY
        // below catches both a failure and a callback that never ran.
        checked = true;
    });
    QVERIFY(checked);
    QVERIFY(ok);
    QCOMPARE(QString::fromStdString(value), onOk);
}

void DateDlgUiTest::CalendarPickFillsFields()
{
    TCardDate value = "00.00.0000";
    bool checked = false;
    bool ok = RunDialog(value, [&](TDlgDate &dialog) {
        // While the day is 0 the calendar is hidden, and any nonzero day makes the date full.
        dialog.EdtDay->setValue(1);  // shows the calendar
        QVERIFY(dialog.Clndr->isVisible());
        // Selecting a date on the calendar writes the year, month and day back into the fields.
        dialog.Clndr->setSelectedDate(QDate(1961, 2, 2));
        QCOMPARE(dialog.EdtYear->value(), 1961);
        QCOMPARE(dialog.CmbBxMonth->currentText(), QStringLiteral("Февраль"));
        QCOMPARE(dialog.EdtDay->value(), 2);
        QCOMPARE(dialog.LblDate->text(), QStringLiteral("02.02.1961"));
        checked = true;
    });
    QVERIFY(checked);
    QVERIFY(ok);
    QCOMPARE(value, TCardDate("02.02.1961"));
}

void DateDlgUiTest::DayZeroHidesCalendarAndBack()
{
    TCardDate value = "15.03.1950";
    bool checked = false;
    RunDialog(value, [&](TDlgDate &dialog) {
        // Day 0 turns the date into month and year, so the calendar hides and the label uses the
        // month-year wording.
        dialog.EdtDay->setValue(0);
        QVERIFY(!dialog.Clndr->isVisible());
        QCOMPARE(dialog.LblDate->text(), QStringLiteral("Март 1950 года"));
        // The month combo index equals the month number, with 0 for an unknown month, so 7 is
        // July.
        dialog.CmbBxMonth->setCurrentIndex(7);
        dialog.EdtYear->setValue(1960);
        dialog.EdtDay->setValue(9);
        QVERIFY(dialog.Clndr->isVisible());
        QCOMPARE(dialog.Clndr->selectedDate(), QDate(1960, 7, 9));
        // Passing through a day the month lacks keeps everything working.
        dialog.CmbBxMonth->setCurrentIndex(2);
        dialog.EdtDay->setValue(31);
        // 1960 is a leap year, so day 31 in February puts the calendar on the 29th while the day
        // field keeps 31.
        QCOMPARE(dialog.Clndr->selectedDate(), QDate(1960, 2, 29));
        QCOMPARE(dialog.EdtDay->value(), 31);
        dialog.EdtDay->setValue(28);
        QCOMPARE(dialog.Clndr->selectedDate(), QDate(1960, 2, 28));
        checked = true;
    });
    QVERIFY(checked);
    // OK returns the last day entered, 28, not a day the calendar fell back to.
    QCOMPARE(value, TCardDate("28.02.1960"));
}

void DateDlgUiTest::UnknownAndTodayButtons()
{
    TCardDate value = "15.03.1950";
    // The unknown button sets every part to zero.
    QVERIFY(RunDialog(value, [](TDlgDate &dialog) { QTest::mouseClick(dialog.BtnUnknown, Qt::LeftButton); }));
    QCOMPARE(value, TCardDate("00.00.0000"));

    // Today is read before and after the dialog, so a run that crosses midnight still matches one
    // of the two dates.
    QDate before = QDate::currentDate();
    QVERIFY(RunDialog(value, [](TDlgDate &dialog) { QTest::mouseClick(dialog.BtnExact, Qt::LeftButton); }));
    QDate after = QDate::currentDate();
    QString returned = QString::fromStdString(value);
    QVERIFY2(returned == before.toString(QStringLiteral("dd.MM.yyyy")) ||
                 returned == after.toString(QStringLiteral("dd.MM.yyyy")),
             qPrintable(returned));
}

void DateDlgUiTest::CancelKeepsDate()
{
    // The changes made before Cancel, the today button and a new year, must not reach the value.
    TCardDate value = "00.03.1950";
    bool ok = RunDialog(
        value,
        [](TDlgDate &dialog) {
            QTest::mouseClick(dialog.BtnExact, Qt::LeftButton);
            dialog.EdtYear->setValue(1800);
        },
        false);
    QVERIFY(!ok);
    QCOMPARE(value, TCardDate("00.03.1950"));
}

void DateDlgUiTest::YearCannotExceedFourDigits()
{
    TCardDate value = "01.01.2000";
    RunDialog(value, [](TDlgDate &dialog) {
        dialog.EdtYear->selectAll();
        // Five digits are typed into the year box, and interpretText makes the box take the text
        // as a value.
        QTest::keyClicks(dialog.EdtYear, QStringLiteral("65500"));
        dialog.EdtYear->interpretText();
    });
    // The stored form stays ten characters, dd.MM.yyyy, with a year of at most 9999 and the day
    // and month unchanged.
    QCOMPARE(value.size(), std::size_t(10));
    QVERIFY2(DecodeCardDate(value).Year <= 9999, value.c_str());
    QCOMPARE(value.substr(0, 6), std::string("01.01."));
}

void DateDlgUiTest::ImpossibleDayIsReturnedAsEntered()
{
    TCardDate value = "00.00.0000";
    bool checked = false;
    RunDialog(value, [&](TDlgDate &dialog) {
        dialog.EdtYear->setValue(2000);
        // Index 4 is April, which has 30 days, so day 31 is impossible.
        dialog.CmbBxMonth->setCurrentIndex(4);
        dialog.EdtDay->setValue(31);
        QCOMPARE(dialog.LblDate->text(), QStringLiteral("31.04.2000"));
        QCOMPARE(dialog.Clndr->selectedDate(), QDate(2000, 4, 30));
        // Clicking the day the calendar stands on picks it.
        emit dialog.Clndr->clicked(QDate(2000, 4, 30));
        QCOMPARE(dialog.EdtDay->value(), 30);
        // Day 31 is set again after the click, and OK returns it as entered although April lacks
        // it.
        dialog.EdtDay->setValue(31);
        checked = true;
    });
    QVERIFY(checked);
    QCOMPARE(value, TCardDate("31.04.2000"));
}

void DateDlgUiTest::TypedTextFillsTheFieldsAndKeepsItsWording()
{
    // Each case holds the typed text, the label the dialog builds from it and the value OK
    // returns. In the first two cases the typed wording follows a vertical bar in the value; in
    // the third it is not kept. For the age case: in 1858 someone aged 32 was born in 1825 or
    // 1826, so the range is 1858 − 33 to 1858 − 32.
    struct {
        QString Typed, Label, Value;
    } const cases[] = {
        {QStringLiteral("12 янв. 1850 по ст. ст."), QStringLiteral("12 (24) января 1850"),
         QStringLiteral("JULIAN 12.01.1850 | 12 янв. 1850 по ст. ст.")},
        {QStringLiteral("в 1858 г. 32 лет"), QStringLiteral("между 1825 и 1826"),
         QStringLiteral("BET 00.00.1825 AND 00.00.1826 | в 1858 г. 32 лет")},
        {QStringLiteral("до 1900"), QStringLiteral("до 1900"), QStringLiteral("BEF 00.00.1900")},
    };
    for (const auto &c : cases) {
        TDateValue value;
        bool checked = false;
        // A fresh value each round, so every case starts from an empty date.
        QVERIFY(RunDialog(value, [&](TDlgDate &dialog) {
            TypeText(dialog, c.Typed);
            QCOMPARE(dialog.LblDate->text(), c.Label);
            // The error label stays hidden when the text can be read.
            QVERIFY(dialog.LblTextError->isHidden());
            QCOMPARE(dialog.EdtText->text(), c.Typed);
            checked = true;
        }));
        QVERIFY(checked);
        QCOMPARE(QString::fromStdString(FormatDateValue(value)), c.Value);
    }
    // A Julian day: the fields hold it as written, the calendar shows it in its own calendar.
    TDateValue value;
    RunDialog(value, [&](TDlgDate &dialog) {
        TypeText(dialog, QStringLiteral("12.01.1850 ст. ст."));
        // The old-style mark in the text switches the calendar combo to Julian.
        QCOMPARE(dialog.CmbBxCalendar->currentIndex(), int(TCalendar::Julian));
        QCOMPARE(dialog.EdtYear->value(), 1850);
        QCOMPARE(dialog.CmbBxMonth->currentIndex(), 1);
        QCOMPARE(dialog.EdtDay->value(), 12);
        QVERIFY(dialog.Clndr->isVisible());
        // In the 19th century the Julian calendar runs 12 days behind the Gregorian, so Julian 12
        // January is Gregorian 24 January. The first typed case's label shows the same pair.
        QCOMPARE(dialog.Clndr->selectedDate(), QDate(1850, 1, 24));
        // A field changed by hand: the wording no longer says the date, and goes.
        dialog.EdtDay->setValue(13);
        QVERIFY(dialog.EdtText->text().isEmpty());
    });
    // The value keeps Julian with the changed day and carries no wording, since the field was
    // cleared.
    QCOMPARE(FormatDateValue(value), std::string("JULIAN 13.01.1850"));
}

void DateDlgUiTest::WrongTextSaysWhyAndKeepsWhatWasTyped()
{
    // Starts from "about 1850" so the test can see that the old value and label survive a failed
    // read.
    TDateValue value = ParseDateValue("ABT 00.00.1850").value();
    bool checked = false;
    const bool ok = RunDialog(
        value,
        [&](TDlgDate &dialog) {
            dialog.EdtText->clear();
            // keyClicks is enough here because the text has only digits and dots.
            QTest::keyClicks(dialog.EdtText, QStringLiteral("29.02.1900"));
            // OK reads the text first; what cannot be read keeps the dialog open.
            QTest::mouseClick(dialog.ButtonPanel1->button(QDialogButtonBox::Ok), Qt::LeftButton);
            QVERIFY(dialog.isVisible());
            QVERIFY(!dialog.LblTextError->isHidden());
            // 29 February 1900 exists only in the Julian calendar, so the message says so and
            // shows the old-style way of writing it.
            QCOMPARE(dialog.LblTextError->text(),
                     QStringLiteral("В григорианском календаре нет 29 февраля 1900 года (по старому стилю такой "
                                    "день есть: «29.02.1900 ст. ст.»)."));
            QCOMPARE(dialog.EdtText->text(), QStringLiteral("29.02.1900"));
            // The label still shows the value from before the text was typed.
            QCOMPARE(dialog.LblDate->text(), QStringLiteral("около 1850"));
            checked = true;
        },
        false);
    QVERIFY(checked);
    QVERIFY(!ok);
    // Cancel after the failed read leaves the starting value.
    QCOMPARE(FormatDateValue(value), std::string("ABT 00.00.1850"));
}

void DateDlgUiTest::QualifierAndSecondDate()
{
    TDateValue value;
    bool checked = false;
    RunDialog(value, [&](TDlgDate &dialog) {
        // The second date panel shows only for qualifiers that take two dates.
        QVERIFY(dialog.PnlSecond->isHidden());
        dialog.EdtYear->setValue(1840);
        // The qualifier combo index is the TDateQualifier value cast to int, so the combo's order
        // follows the enum.
        dialog.CmbBxQualifier->setCurrentIndex(int(TDateQualifier::FromTo));
        QVERIFY(dialog.PnlSecond->isVisible());
        dialog.EdtYear2->setValue(1845);
        // Index 3 is March; the second date has day 0, so it shows as month and year.
        dialog.CmbBxMonth2->setCurrentIndex(3);
        QCOMPARE(dialog.LblDate->text(), QStringLiteral("с 1840 по 03.1845"));
        checked = true;
    });
    QVERIFY(checked);
    QCOMPARE(FormatDateValue(value), std::string("FROM 00.00.1840 TO 00.03.1845"));
    // A date that has a qualifier opens with it.
    RunDialog(value, [&](TDlgDate &dialog) {
        QCOMPARE(dialog.CmbBxQualifier->currentIndex(), int(TDateQualifier::FromTo));
        QCOMPARE(dialog.EdtYear2->value(), 1845);
        // A one-date qualifier hides the second panel, and the returned value drops the second
        // date.
        dialog.CmbBxQualifier->setCurrentIndex(int(TDateQualifier::About));
        QVERIFY(dialog.PnlSecond->isHidden());
    });
    QCOMPARE(FormatDateValue(value), std::string("ABT 00.00.1840"));
}

void DateDlgUiTest::OldStyleIsTheDefaultBeforeTheChosenYear()
{
    // Options is global and the dialog writes its Julian settings into it, so it is saved here and
    // restored at the end.
    const TOptions saved = Options;
    TDateValue value;
    RunDialog(value, [&](TDlgDate &dialog) {
        // With old style as the default before 1918, year 1917 makes the calendar combo default to
        // Julian.
        dialog.ChckBxJulianDefault->setChecked(true);
        dialog.EdtJulianYear->setValue(1918);
        dialog.EdtYear->setValue(1917);
        QCOMPARE(dialog.CmbBxCalendar->currentIndex(), int(TCalendar::Julian));
        dialog.CmbBxMonth->setCurrentIndex(2);
        dialog.EdtYear->setValue(1918);
        dialog.EdtDay->setValue(14);  // after the switch on 31 January 1918
        QCOMPARE(dialog.CmbBxCalendar->currentIndex(), int(TCalendar::Gregorian));
        // Typed text with no calendar mark gets Julian from the default, since 1850 is before
        // 1918.
        TypeText(dialog, QStringLiteral("12.01.1850"));
    });
    QCOMPARE(FormatDateValue(value), std::string("JULIAN 12.01.1850"));
    // The year chosen in the dialog was stored in Options.
    QCOMPARE(Options.JulianBeforeYear, 1918);
    // A date that has a calendar keeps it.
    value = ParseDateValue("12.01.1850").value();
    RunDialog(value, [&](TDlgDate &dialog) { dialog.EdtDay->setValue(13); });
    // No JULIAN prefix: the parsed date's own calendar stands, although 1850 is before the default
    // year.
    QCOMPARE(FormatDateValue(value), std::string("13.01.1850"));
    Options = saved;
}

void DateDlgUiTest::EveryControlHasAName()
{
    // The dialog is shown without RunDialog and with a two-date value, so the second date's
    // controls are visible and checked too.
    TDlgDate dialog;
    dialog.SetDialogValue(ParseDateValue("BET 00.00.1840 AND 00.00.1845").value());
    dialog.show();
    QStringList unnamed;
    for (QWidget *widget : dialog.findChildren<QWidget *>()) {
        // Only controls a user works with count; labels and panels need no name.
        const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget) ||
                             qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget);
        // The parts of a combo box or a number field are named through it, the calendar's by Qt.
        bool part = qobject_cast<QComboBox *>(widget->parentWidget()) ||
                    qobject_cast<QAbstractSpinBox *>(widget->parentWidget());
        for (QWidget *up = widget->parentWidget(); up && !part; up = up->parentWidget())
            part = qobject_cast<QCalendarWidget *>(up);
        // Hidden controls are skipped, so which controls are checked depends on the value set
        // above.
        if (!control || !widget->isVisible() || part)
            continue;
        // The accessible name is what assistive tools read, and a name of only spaces counts as
        // missing.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << widget->objectName();
    }
    // On failure the message lists the object names of the unnamed controls.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

QTEST_MAIN(DateDlgUiTest)
#include "DateDlgUiTest.moc"
