#include "frames/DateDlg.h"
#include "store/CardDate.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Day 0 of the card store's day count.
const QDate DayCountOrigin(1899, 12, 30);

QDate DayCountToDate(double dayCount)
{
    return DayCountOrigin.addDays(static_cast<qint64>(std::floor(dayCount)));
}

double DateToDayCount(const QDate &date, const QTime &time = QTime(0, 0))
{
    return double(DayCountOrigin.daysTo(date)) + time.msecsSinceStartOfDay() / 86'400'000.0;
}

bool IsImpossibleDay(const TDecodedDate &d)
{
    return d.Year > 0 && d.Month >= 1 && d.Month <= 12 && d.Day > 0 && !QDate::isValid(d.Year, d.Month, d.Day);
}

} // namespace

TDlgDate::TDlgDate(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Установка даты"));

    Clndr = new QCalendarWidget(this);
    Clndr->setObjectName(QStringLiteral("Clndr"));
    Clndr->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    Clndr->setFirstDayOfWeek(Qt::Monday);
    Clndr->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Clndr->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    // The card date has four year digits and no year 0 of the calendar.
    Clndr->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
    // Hiding the calendar must not make the dialog jump.
    QSizePolicy keep = Clndr->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Clndr->setSizePolicy(keep);

    EdtYear = new QSpinBox(this);
    EdtYear->setObjectName(QStringLiteral("EdtYear"));
    // A card date holds four year digits: a larger year could not be stored.
    EdtYear->setRange(0, 9999);
    EdtYear->setToolTip(QStringLiteral("Если год рождения неизвестен - установите значение 0"));

    CmbBxMonth = new QComboBox(this);
    CmbBxMonth->setObjectName(QStringLiteral("CmbBxMonth"));
    CmbBxMonth->addItem(QStringLiteral("Неизвестно"));
    for (int m = 1; m <= 12; ++m)
        CmbBxMonth->addItem(QString::fromUtf8(MonthNames[m].data(), qsizetype(MonthNames[m].size())));

    EdtDay = new QSpinBox(this);
    EdtDay->setObjectName(QStringLiteral("EdtDay"));
    EdtDay->setRange(0, 31);
    EdtDay->setToolTip(QStringLiteral("Если день неизвестен - установите значение 0"));

    auto *fields = new QFormLayout;
    fields->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto addField = [&](const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(field);
        fields->addRow(label, field);
    };
    addField(QStringLiteral("&Год"), EdtYear);
    addField(QStringLiteral("&Месяц"), CmbBxMonth);
    addField(QStringLiteral("&День"), EdtDay);

    auto *top = new QHBoxLayout;
    top->addWidget(Clndr, 0, Qt::AlignTop);
    top->addLayout(fields);

    LblDate = new QLabel(this);
    LblDate->setObjectName(QStringLiteral("LblDate"));
    LblDate->setAlignment(Qt::AlignCenter);
    LblDate->setMinimumHeight(LblDate->fontMetrics().height() + 8);
    QFont bold = LblDate->font();
    bold.setBold(true);
    LblDate->setFont(bold);

    BtnUnknown = new QPushButton(QStringLiteral("Дата неизвестна"), this);
    BtnUnknown->setObjectName(QStringLiteral("BtnUnknown"));
    BtnUnknown->setAutoDefault(false);
    BtnExact = new QPushButton(QStringLiteral("Текущая дата"), this);
    BtnExact->setObjectName(QStringLiteral("BtnExact"));
    BtnExact->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnUnknown);
    buttons->addWidget(BtnExact);

    ButtonPanel1 = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ButtonPanel1->setObjectName(QStringLiteral("ButtonPanel1"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(LblDate);
    layout->addLayout(buttons);
    layout->addStretch();
    layout->addWidget(ButtonPanel1);

    connect(ButtonPanel1, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ButtonPanel1, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Clndr, &QCalendarWidget::selectionChanged, this, &TDlgDate::ClndrChange);
    // A click on the day already selected (the calendar may stand on a day the
    // fields do not name exactly) is a pick as well.
    connect(Clndr, &QCalendarWidget::clicked, this, &TDlgDate::ClndrChange);
    connect(EdtYear, &QSpinBox::valueChanged, this, &TDlgDate::EdtDayChange);
    connect(CmbBxMonth, &QComboBox::currentIndexChanged, this, &TDlgDate::EdtDayChange);
    connect(EdtDay, &QSpinBox::valueChanged, this, &TDlgDate::EdtDayChange);
    connect(BtnUnknown, &QPushButton::clicked, this, &TDlgDate::BtnUnknownClick);
    connect(BtnExact, &QPushButton::clicked, this, &TDlgDate::BtnExactClick);

    resize(qMax(306, sizeHint().width()), qMax(272, sizeHint().height()));
    SetDialogDate(std::string(UnknownCardDate));
}

void TDlgDate::SetDialogDate(const TCardDate &date)
{
    TDecodedDate d = DecodeCardDate(date);
    EdtYear->setValue(d.Year);
    CmbBxMonth->setCurrentIndex(d.Month <= 12 ? d.Month : 0);
    EdtDay->setValue(d.Day <= 31 ? d.Day : 0);
    UpdateDateView();
}

TCardDate TDlgDate::GetDialogDate() const
{
    return EncodeCardDate(unsigned(EdtYear->value()), unsigned(qMax(0, CmbBxMonth->currentIndex())),
                          unsigned(EdtDay->value()));
}

void TDlgDate::UpdateDateView()
{
    TCardDate t = GetDialogDate();
    TDecodedDate d = DecodeCardDate(t);
    LblDate->setText(QString::fromStdString(CardDateText(t)));

    if (EdtDay->value() == 0) {
        Clndr->hide();
        return;
    }
    // A day the month does not have (31 April, 29 February 1900) keeps its
    // numbers in the fields; the calendar stands on the month's last day.
    QDate shown = IsImpossibleDay(d) ? QDate(d.Year, d.Month, 1).addMonths(1).addDays(-1)
                                     : DayCountToDate(CardDateToDate(t));
    {
        // Setting the calendar from the fields is no pick by the user.
        QSignalBlocker block(Clndr);
        Clndr->setSelectedDate(shown);
    }
    Clndr->show();
}

void TDlgDate::ClndrChange()
{
    QDate picked = Clndr->selectedDate();
    EdtYear->setValue(picked.year());
    CmbBxMonth->setCurrentIndex(picked.month());
    EdtDay->setValue(picked.day());
    UpdateDateView();
}

void TDlgDate::EdtDayChange()
{
    UpdateDateView();
}

void TDlgDate::BtnUnknownClick()
{
    SetDialogDate(std::string(UnknownCardDate));
}

void TDlgDate::BtnExactClick()
{
    QDateTime now = QDateTime::currentDateTime();
    SetDialogDate(DateToCardDate(DateToDayCount(now.date(), now.time())));
}

bool ExecuteDateDialog(TCardDate &date, QWidget *owner)
{
    TDlgDate dialog(owner);
    dialog.SetDialogDate(date);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    date = dialog.GetDialogDate().substr(0, 10);
    return true;
}
