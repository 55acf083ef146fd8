#include "frames/DateDlg.h"
#include "store/CardDate.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Runs ExecuteDateDialog on date; act works on the open dialog and then
// presses OK (or Cancel).
bool RunDialog(TCardDate &date, const std::function<void(TDlgDate &)> &act, bool ok = true)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TDlgDate *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        act(*dialog);
        QDialogButtonBox::StandardButton button = ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel;
        QTest::mouseClick(dialog->ButtonPanel1->button(button), Qt::LeftButton);
    });
    bool result = ExecuteDateDialog(date);
    if (!seen)
        qFatal("the date dialog was not shown modally");
    return result;
}

} // namespace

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
};

void DateDlgUiTest::Opens_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QDate>("calendar");  // invalid: calendar hidden
    QTest::addColumn<QString>("onOk");    // what OK without changes returns

    QTest::newRow("unknown") << "00.00.0000" << 0 << 0 << 0 << "" << QDate() << "00.00.0000";
    QTest::newRow("month and year") << "00.03.1950" << 1950 << 3 << 0 << "Март 1950 года" << QDate()
                                    << "00.03.1950";
    QTest::newRow("full date") << "15.03.1950" << 1950 << 3 << 15 << "15.03.1950" << QDate(1950, 3, 15)
                               << "15.03.1950";
    // A known day with an unknown year: no calendar date, day 0 of the count.
    QTest::newRow("day without year") << "10.05.0000" << 0 << 5 << 10 << "" << QDate(1899, 12, 30)
                                      << "10.05.0000";
    // Days the month does not have: the numbers as stored, the calendar on
    // the month's last day.
    QTest::newRow("31 April") << "31.04.2000" << 2000 << 4 << 31 << "31.04.2000" << QDate(2000, 4, 30)
                              << "31.04.2000";
    QTest::newRow("29 February 1900") << "29.02.1900" << 1900 << 2 << 29 << "29.02.1900" << QDate(1900, 2, 28)
                                      << "29.02.1900";
    QTest::newRow("29 February 2000") << "29.02.2000" << 2000 << 2 << 29 << "29.02.2000" << QDate(2000, 2, 29)
                                      << "29.02.2000";
    // Parts no field can show (a hand-edited card) open as unknown.
    QTest::newRow("month 13, day 45") << "45.13.1950" << 1950 << 0 << 0 << "1950 год" << QDate()
                                      << "00.00.1950";
    QTest::newRow("garbage") << "xx.yy" << 0 << 0 << 0 << "" << QDate() << "00.00.0000";
}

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
        dialog.EdtDay->setValue(1);  // shows the calendar
        QVERIFY(dialog.Clndr->isVisible());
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
        dialog.EdtDay->setValue(0);
        QVERIFY(!dialog.Clndr->isVisible());
        QCOMPARE(dialog.LblDate->text(), QStringLiteral("Март 1950 года"));
        dialog.CmbBxMonth->setCurrentIndex(7);
        dialog.EdtYear->setValue(1960);
        dialog.EdtDay->setValue(9);
        QVERIFY(dialog.Clndr->isVisible());
        QCOMPARE(dialog.Clndr->selectedDate(), QDate(1960, 7, 9));
        // Passing through a day the month lacks keeps everything working.
        dialog.CmbBxMonth->setCurrentIndex(2);
        dialog.EdtDay->setValue(31);
        QCOMPARE(dialog.Clndr->selectedDate(), QDate(1960, 2, 29));
        QCOMPARE(dialog.EdtDay->value(), 31);
        dialog.EdtDay->setValue(28);
        QCOMPARE(dialog.Clndr->selectedDate(), QDate(1960, 2, 28));
        checked = true;
    });
    QVERIFY(checked);
    QCOMPARE(value, TCardDate("28.02.1960"));
}

void DateDlgUiTest::UnknownAndTodayButtons()
{
    TCardDate value = "15.03.1950";
    QVERIFY(RunDialog(value, [](TDlgDate &dialog) { QTest::mouseClick(dialog.BtnUnknown, Qt::LeftButton); }));
    QCOMPARE(value, TCardDate("00.00.0000"));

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
        QTest::keyClicks(dialog.EdtYear, QStringLiteral("65500"));
        dialog.EdtYear->interpretText();
    });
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
        dialog.CmbBxMonth->setCurrentIndex(4);
        dialog.EdtDay->setValue(31);
        QCOMPARE(dialog.LblDate->text(), QStringLiteral("31.04.2000"));
        QCOMPARE(dialog.Clndr->selectedDate(), QDate(2000, 4, 30));
        // Clicking the day the calendar stands on picks it.
        emit dialog.Clndr->clicked(QDate(2000, 4, 30));
        QCOMPARE(dialog.EdtDay->value(), 30);
        dialog.EdtDay->setValue(31);
        checked = true;
    });
    QVERIFY(checked);
    QCOMPARE(value, TCardDate("31.04.2000"));
}

QTEST_MAIN(DateDlgUiTest)
#include "DateDlgUiTest.moc"
