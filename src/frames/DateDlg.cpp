/*
 * Builds and runs the date dialog: a calendar control, year, month and day fields, a second date
 * for ranges, lists of calendars and qualifiers, a field for the date as written, and the
 * old-style default setting. SetDialogValue loads a TDateValue into the widgets, and
 * GetDialogValue reads the widgets back. Each field change runs EdtDayChange, which drops the
 * typed wording, picks a default calendar for a date that had none, and refreshes the label and
 * calendar through UpdateDateView. settingFields_ and signal blockers keep changes made by the
 * code from counting as the user's edits. The two ExecuteDateDialog functions show the dialog
 * modally for a full value or a plain card date.
 */
#include "frames/DateDlg.h"

#include "store/Options.h"

#include <QCalendar>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

namespace {

// Day 0 of the card store's day count.
const QDate DayCountOrigin(1899, 12, 30);

// Days since DayCountOrigin, plus the time as a fraction of a day. For example, 31 December 1899
// at 12:00 gives 1 + 43200000 / 86400000 = 1.5.
double DateToDayCount(const QDate &date, const QTime &time = QTime(0, 0))
{
    return double(DayCountOrigin.daysTo(date)) + time.msecsSinceStartOfDay() / 86'400'000.0;
}

// The length is passed explicitly, so the view needs no terminating zero.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The calendar the calendar control can show a date in; none for the
// calendars it does not have.
std::optional<QCalendar> ShownCalendar(TCalendar calendar)
{
    // Any other calendar gives none, and UpdateDateView then hides the calendar control.
    switch (calendar) {
    case TCalendar::Gregorian: return QCalendar(QCalendar::System::Gregorian);
    case TCalendar::Julian: return QCalendar(QCalendar::System::Julian);
    default: return std::nullopt;
    }
}

// Month names of a calendar as the lists show them (index 0: unknown).
QStringList MonthItems(TCalendar calendar)
{
    QStringList items{QStringLiteral("Неизвестно")};
    // Hebrew and French republican lists get 13 months, the others 12. With "Неизвестно" at index
    // 0, a month's index equals its number.
    const int months = calendar == TCalendar::Hebrew || calendar == TCalendar::French ? 13 : 12;
    for (int m = 1; m <= months; ++m) {
        TDateValue month;
        month.Calendar = calendar;
        month.First = TDatePart{2000, std::uint16_t(m), 0, false};
        // "Январь 2000 года (ст. ст.)": the name is the text up to the year.
        const QString text = Q(DateValueText(month));
        // When " 2000" is missing, indexOf gives -1 and left keeps the whole text.
        items << text.left(text.indexOf(QStringLiteral(" 2000"))).trimmed();
    }
    return items;
}

QSpinBox *DayField(QWidget *parent, const char *name)
{
    auto *day = new QSpinBox(parent);
    day->setObjectName(QString::fromLatin1(name));
    // 0 means an unknown day. A day past the month's end is allowed here, and UpdateDateView deals
    // with it.
    day->setRange(0, 31);
    day->setToolTip(QStringLiteral("Если день неизвестен - установите значение 0"));
    return day;
}

QSpinBox *YearField(QWidget *parent, const char *name)
{
    auto *year = new QSpinBox(parent);
    year->setObjectName(QString::fromLatin1(name));
    // A card date holds four year digits: a larger year could not be stored.
    year->setRange(0, 9999);
    year->setToolTip(QStringLiteral("Если год рождения неизвестен - установите значение 0"));
    return year;
}

}  // namespace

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

    EdtYear = YearField(this, "EdtYear");
    CmbBxMonth = new QComboBox(this);
    CmbBxMonth->setObjectName(QStringLiteral("CmbBxMonth"));
    EdtDay = DayField(this, "EdtDay");

    auto *fields = new QFormLayout;
    fields->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto addField = [&](QFormLayout *form, const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(field);
        form->addRow(label, field);
        return label;
    };
    addField(fields, QStringLiteral("&Год"), EdtYear);
    addField(fields, QStringLiteral("&Месяц"), CmbBxMonth);
    addField(fields, QStringLiteral("&День"), EdtDay);

    auto *top = new QHBoxLayout;
    top->addWidget(Clndr, 0, Qt::AlignTop);
    top->addLayout(fields);

    CmbBxCalendar = new QComboBox(this);
    CmbBxCalendar->setObjectName(QStringLiteral("CmbBxCalendar"));
    // The order must follow TCalendar, because Calendar() and SetDialogValue convert between index
    // and enum directly.
    CmbBxCalendar->addItems({QStringLiteral("Григорианский (новый стиль)"), QStringLiteral("Юлианский (старый стиль)"),
                             QStringLiteral("Еврейский"), QStringLiteral("Французский республиканский")});
    CmbBxQualifier = new QComboBox(this);
    CmbBxQualifier->setObjectName(QStringLiteral("CmbBxQualifier"));
    // The order must follow TDateQualifier, for the same reason. GetDialogValue bounds the index
    // at FromTo.
    CmbBxQualifier->addItems({QStringLiteral("Точно"), QStringLiteral("Около"), QStringLiteral("Вычислено"),
                              QStringLiteral("Оценено"), QStringLiteral("До"), QStringLiteral("После"),
                              QStringLiteral("Между … и …"), QStringLiteral("С …"), QStringLiteral("По …"),
                              QStringLiteral("С … по …")});

    // The second date of a range: year, month and day in a row.
    PnlSecond = new QWidget(this);
    PnlSecond->setObjectName(QStringLiteral("PnlSecond"));
    EdtYear2 = YearField(PnlSecond, "EdtYear2");
    CmbBxMonth2 = new QComboBox(PnlSecond);
    CmbBxMonth2->setObjectName(QStringLiteral("CmbBxMonth2"));
    EdtDay2 = DayField(PnlSecond, "EdtDay2");
    EdtYear2->setAccessibleName(QStringLiteral("Год второй даты"));
    CmbBxMonth2->setAccessibleName(QStringLiteral("Месяц второй даты"));
    EdtDay2->setAccessibleName(QStringLiteral("День второй даты"));
    auto *secondRow = new QHBoxLayout(PnlSecond);
    secondRow->setContentsMargins(0, 0, 0, 0);
    secondRow->addWidget(EdtDay2);
    secondRow->addWidget(CmbBxMonth2, 1);
    secondRow->addWidget(EdtYear2);

    EdtText = new QLineEdit(this);
    EdtText->setObjectName(QStringLiteral("EdtText"));
    EdtText->setPlaceholderText(QStringLiteral("12 янв. 1850 по ст. ст., ок. 1850, 1840–1845, в 1858 г. 32 лет"));
    EdtText->setToolTip(QStringLiteral("Дата так, как она записана; Enter переносит её в поля"));
    // eventFilter catches Enter in this field before the dialog would accept.
    EdtText->installEventFilter(this);
    LblTextError = new QLabel(this);
    LblTextError->setObjectName(QStringLiteral("LblTextError"));
    LblTextError->setWordWrap(true);
    LblTextError->setStyleSheet(QStringLiteral("color: #b00020"));
    LblTextError->hide();

    // kind_ is kept so that UpdateDateView can show or hide the second-date row.
    auto *kind = kind_ = new QFormLayout;
    addField(kind, QStringLiteral("&Календарь"), CmbBxCalendar);
    addField(kind, QStringLiteral("&Точность"), CmbBxQualifier);
    addField(kind, QStringLiteral("&Вторая дата"), PnlSecond);
    addField(kind, QStringLiteral("&Как записано"), EdtText);
    kind->addRow(LblTextError);

    LblDate = new QLabel(this);
    LblDate->setObjectName(QStringLiteral("LblDate"));
    LblDate->setAlignment(Qt::AlignCenter);
    // One text line plus 8 pixels, so that an empty label keeps its row height.
    LblDate->setMinimumHeight(LblDate->fontMetrics().height() + 8);
    QFont bold = LblDate->font();
    bold.setBold(true);
    LblDate->setFont(bold);

    BtnUnknown = new QPushButton(QStringLiteral("Дата неизвестна"), this);
    BtnUnknown->setObjectName(QStringLiteral("BtnUnknown"));
    // Without auto-default, focusing these buttons never makes Enter press them.
    BtnUnknown->setAutoDefault(false);
    BtnExact = new QPushButton(QStringLiteral("Текущая дата"), this);
    BtnExact->setObjectName(QStringLiteral("BtnExact"));
    BtnExact->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnUnknown);
    buttons->addWidget(BtnExact);

    // The setting that makes the old style the default for earlier dates.
    ChckBxJulianDefault = new QCheckBox(QStringLiteral("&Старый стиль по умолчанию для дат до"), this);
    ChckBxJulianDefault->setObjectName(QStringLiteral("ChckBxJulianDefault"));
    EdtJulianYear = new QSpinBox(this);
    EdtJulianYear->setObjectName(QStringLiteral("EdtJulianYear"));
    EdtJulianYear->setRange(2, 9999);
    EdtJulianYear->setSuffix(QStringLiteral(" года"));
    EdtJulianYear->setAccessibleName(QStringLiteral("Год, до которого старый стиль по умолчанию"));
    EdtJulianYear->setToolTip(QStringLiteral("В 1918 году старый стиль действует по 31 января"));
    auto *setting = new QHBoxLayout;
    setting->addWidget(ChckBxJulianDefault);
    setting->addWidget(EdtJulianYear);
    setting->addStretch();
    // A stored year below 2 means the setting is off. The field then shows 1918, disabled.
    const bool julianDefault = Options.JulianBeforeYear >= 2;
    ChckBxJulianDefault->setChecked(julianDefault);
    EdtJulianYear->setValue(julianDefault ? Options.JulianBeforeYear : 1918);
    EdtJulianYear->setEnabled(julianDefault);

    ButtonPanel1 = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ButtonPanel1->setObjectName(QStringLiteral("ButtonPanel1"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(kind);
    layout->addWidget(LblDate);
    layout->addLayout(buttons);
    layout->addLayout(setting);
    layout->addStretch();
    layout->addWidget(ButtonPanel1);

    // Gregorian names for a start; SetDialogValue refills both lists for the value's calendar.
    FillMonths(CmbBxMonth, TCalendar::Gregorian);
    FillMonths(CmbBxMonth2, TCalendar::Gregorian);

    connect(ButtonPanel1, &QDialogButtonBox::accepted, this, &TDlgDate::Accept);
    connect(ButtonPanel1, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Clndr, &QCalendarWidget::selectionChanged, this, &TDlgDate::ClndrChange);
    // A click on the day already selected (the calendar may stand on a day the
    // fields do not name exactly) is a pick as well.
    connect(Clndr, &QCalendarWidget::clicked, this, &TDlgDate::ClndrChange);
    // All field changes lead to EdtDayChange.
    for (QSpinBox *field : {EdtYear, EdtDay, EdtYear2, EdtDay2})
        connect(field, &QSpinBox::valueChanged, this, &TDlgDate::EdtDayChange);
    for (QComboBox *field : {CmbBxMonth, CmbBxMonth2})
        connect(field, &QComboBox::currentIndexChanged, this, &TDlgDate::EdtDayChange);
    connect(CmbBxCalendar, &QComboBox::currentIndexChanged, this, &TDlgDate::CmbBxCalendarChange);
    connect(CmbBxQualifier, &QComboBox::currentIndexChanged, this, &TDlgDate::CmbBxQualifierChange);
    connect(ChckBxJulianDefault, &QCheckBox::toggled, this, &TDlgDate::JulianDefaultChange);
    connect(EdtJulianYear, &QSpinBox::valueChanged, this, &TDlgDate::JulianDefaultChange);
    connect(BtnUnknown, &QPushButton::clicked, this, &TDlgDate::BtnUnknownClick);
    connect(BtnExact, &QPushButton::clicked, this, &TDlgDate::BtnExactClick);

    // Starts as an unknown date. The callers' SetDialogValue or SetDialogDate then replaces it.
    SetDialogValue(TDateValue{});
    resize(qMax(306, sizeHint().width()), qMax(272, sizeHint().height()));
}

void TDlgDate::FillMonths(QComboBox *box, TCalendar calendar)
{
    // The month index is kept across a calendar change when the new list has it. For example,
    // month 13 going to a 12-month calendar falls back to 0 (unknown). The blocker keeps the
    // refill from counting as an edit.
    const int index = box->currentIndex();
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(MonthItems(calendar));
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
}

TCalendar TDlgDate::Calendar() const
{
    // An empty list gives index -1, which is bounded to the first entry.
    return TCalendar(qBound(0, CmbBxCalendar->currentIndex(), 3));
}

TDateTextOptions TDlgDate::TextOptions() const
{
    // 0 when the box is unchecked, meaning no old-style default.
    return TDateTextOptions{ChckBxJulianDefault->isChecked() ? EdtJulianYear->value() : 0};
}

void TDlgDate::SetFields(const TDatePart &first, const TDatePart &second)
{
    // settingFields_ makes EdtDayChange return at once, so loading a value does not wipe its
    // wording. A month outside the list, or a day above 31, becomes 0.
    settingFields_ = true;
    EdtYear->setValue(first.Year);
    CmbBxMonth->setCurrentIndex(first.Month < CmbBxMonth->count() ? first.Month : 0);
    EdtDay->setValue(first.Day <= 31 ? first.Day : 0);
    EdtYear2->setValue(second.Year);
    CmbBxMonth2->setCurrentIndex(second.Month < CmbBxMonth2->count() ? second.Month : 0);
    EdtDay2->setValue(second.Day <= 31 ? second.Day : 0);
    settingFields_ = false;
}

void TDlgDate::SetDialogDate(const TCardDate &date)
{
    SetDialogValue(PlainDateValue(date));
}

void TDlgDate::SetDialogValue(const TDateValue &value)
{
    {
        // Without the blockers, CmbBxCalendarChange would mark the calendar as chosen and clear
        // the wording before the value is loaded.
        const QSignalBlocker calendar(CmbBxCalendar), qualifier(CmbBxQualifier);
        CmbBxCalendar->setCurrentIndex(int(value.Calendar));
        CmbBxQualifier->setCurrentIndex(int(value.Qualifier));
    }
    FillMonths(CmbBxMonth, value.Calendar);
    FillMonths(CmbBxMonth2, value.Calendar);
    // The second part is loaded only for qualifiers that take one. Otherwise it is cleared.
    SetFields(value.First, TakesSecondDate(value.Qualifier) ? value.Second : TDatePart{});
    // The fields have no place for dual years, so the flags are kept aside. GetDialogValue puts
    // them back while the year is not 0.
    dual_[0] = value.First.DualYear;
    dual_[1] = value.Second.DualYear;
    wording_ = value.Text;
    applied_ = Q(value.Text);
    EdtText->setText(applied_);
    LblTextError->hide();
    // A date that has one keeps its calendar; an unknown one takes the default.
    calendarChosen_ = !IsUnknownDate(value);
    UpdateDateView();
}

TCardDate TDlgDate::GetDialogDate() const
{
    // An empty month list (index -1) counts as month 0.
    return EncodeCardDate(unsigned(EdtYear->value()), unsigned(qMax(0, CmbBxMonth->currentIndex())),
                          unsigned(EdtDay->value()));
}

TDateValue TDlgDate::GetDialogValue() const
{
    TDateValue value;
    value.Calendar = Calendar();
    value.Qualifier = TDateQualifier(qBound(0, CmbBxQualifier->currentIndex(), int(TDateQualifier::FromTo)));
    value.First = TDatePart{std::uint16_t(EdtYear->value()), std::uint16_t(qMax(0, CmbBxMonth->currentIndex())),
                            std::uint16_t(EdtDay->value()), dual_[0] && EdtYear->value() != 0};
    if (TakesSecondDate(value.Qualifier))
        value.Second = TDatePart{std::uint16_t(EdtYear2->value()), std::uint16_t(qMax(0, CmbBxMonth2->currentIndex())),
                                 std::uint16_t(EdtDay2->value()), dual_[1] && EdtYear2->value() != 0};
    value.Text = wording_;
    return value;
}

void TDlgDate::UpdateDateView()
{
    const TDateValue value = GetDialogValue();
    LblDate->setText(Q(DateValueText(value)));
    kind_->setRowVisible(PnlSecond, TakesSecondDate(value.Qualifier));

    const std::optional<QCalendar> shown = ShownCalendar(value.Calendar);
    // The calendar is hidden when the day is 0 or the calendar cannot be shown.
    if (EdtDay->value() == 0 || !shown) {
        Clndr->hide();
        return;
    }
    // A day the month does not have (31 April, 29 February 1900) keeps its
    // numbers in the fields; the calendar stands on the month's last day.
    const TDatePart &p = value.First;
    // A part with a dual year is placed one year after Year.
    const int year = p.Year + (p.DualYear ? 1 : 0);
    QDate day;
    // With year or month 0 the day stays invalid, and the calendar stands on DayCountOrigin. For
    // example, 31 April gives DaysInMonth 30 and selects 30 April, while the fields keep 31.
    if (p.Year != 0 && p.Month != 0) {
        const int days = DaysInMonth(value.Calendar, year, p.Month);
        day = QDate(year, p.Month, qMin(int(p.Day), days), *shown);
    }
    {
        // Setting the calendar from the fields is no pick by the user.
        const QSignalBlocker block(Clndr);
        Clndr->setCalendar(*shown);
        Clndr->setSelectedDate(day.isValid() ? day : DayCountOrigin);
    }
    Clndr->show();
}

void TDlgDate::ClndrChange()
{
    const QDate picked = Clndr->selectedDate();
    const QCalendar calendar = Clndr->calendar();
    // A picked day has one year only, so the dual flag goes. Each setter below runs EdtDayChange,
    // which clears the wording just as a typed change does.
    dual_[0] = false;
    EdtYear->setValue(picked.year(calendar));
    CmbBxMonth->setCurrentIndex(picked.month(calendar));
    EdtDay->setValue(picked.day(calendar));
    UpdateDateView();
}

void TDlgDate::EdtDayChange()
{
    if (settingFields_)
        return;
    // The fields no longer say what the text said: its wording goes.
    if (!wording_.empty() || !applied_.isEmpty()) {
        wording_.clear();
        applied_.clear();
        EdtText->clear();
    }
    if (EdtYear->value() == 0)
        dual_[0] = false;
    if (EdtYear2->value() == 0)
        dual_[1] = false;
    // The default calendar for a date that had none.
    if (!calendarChosen_) {
        const std::optional<TTrueDay> last = LastDefaultJulianDay(TextOptions());
        const TDayInterval julian = PartInterval(TCalendar::Julian, GetDialogValue().First);
        // When LastDefaultJulianDay gives a day and the Julian reading of the first date starts on
        // or before it, the calendar becomes Julian; otherwise it becomes Gregorian. The blocker
        // keeps this from marking the calendar as chosen.
        const TCalendar calendar =
            last && julian.Known && julian.First <= *last ? TCalendar::Julian : TCalendar::Gregorian;
        if (calendar != Calendar()) {
            const QSignalBlocker block(CmbBxCalendar);
            CmbBxCalendar->setCurrentIndex(int(calendar));
        }
    }
    UpdateDateView();
}

void TDlgDate::CmbBxCalendarChange()
{
    // Once the user picks a calendar, the default no longer replaces it.
    calendarChosen_ = true;
    FillMonths(CmbBxMonth, Calendar());
    FillMonths(CmbBxMonth2, Calendar());
    EdtDayChange();
}

void TDlgDate::CmbBxQualifierChange()
{
    EdtDayChange();
}

void TDlgDate::JulianDefaultChange()
{
    EdtJulianYear->setEnabled(ChckBxJulianDefault->isChecked());
    // This is written to Options at once, whether the dialog is then accepted or cancelled.
    Options.JulianBeforeYear = ChckBxJulianDefault->isChecked() ? EdtJulianYear->value() : 0;
}

bool TDlgDate::ApplyText()
{
    const QString typed = EdtText->text();
    if (typed.trimmed().isEmpty()) {
        // No text: the fields stand, without wording.
        wording_.clear();
        // The exact typed text is remembered, even if it is blank, so that Accept sees nothing new
        // to read.
        applied_ = typed;
        LblTextError->hide();
        UpdateDateView();
        return true;
    }
    const TDateTextResult result = ParseDateText(typed.toStdString(), TextOptions());
    if (!result.Value) {
        // The parser's error is shown and focus returns to the text. The fields keep what they
        // held.
        LblTextError->setText(Q(result.Error));
        LblTextError->show();
        EdtText->setFocus();
        return false;
    }
    LblTextError->hide();
    SetDialogValue(*result.Value);
    // The text stays as typed, though a date of numbers alone keeps no wording.
    applied_ = typed;
    // SetDialogValue has put value.Text into the field, so the typed text is restored.
    EdtText->setText(typed);
    return true;
}

bool TDlgDate::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the text field reads it into the fields, for the user to see
    // what it was read as; OK closes.
    if (watched == EdtText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ApplyText();
            // Returning true swallows the key, so Enter never closes the dialog from this field.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TDlgDate::Accept()
{
    // A text typed and not yet read is read now; what cannot be read keeps the dialog open.
    if (EdtText->text() != applied_ && !ApplyText())
        return;
    accept();
}

void TDlgDate::BtnUnknownClick()
{
    SetDialogValue(TDateValue{});
}

void TDlgDate::BtnExactClick()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The time of day enters the day count as a fraction before the conversion to a card date.
    SetDialogDate(DateToCardDate(DateToDayCount(now.date(), now.time())));
}

bool ExecuteDateDialog(TDateValue &date, QWidget *owner)
{
    TDlgDate dialog(owner);
    dialog.SetDialogValue(date);
    // On Cancel, date is left unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    date = dialog.GetDialogValue();
    return true;
}

bool ExecuteDateDialog(TCardDate &date, QWidget *owner)
{
    TDlgDate dialog(owner);
    dialog.SetDialogDate(date);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Only the first 10 characters of the dialog's card date are written back.
    date = dialog.GetDialogDate().substr(0, 10);
    return true;
}
