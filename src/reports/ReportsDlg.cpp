/*
 * Provides the two option dialogs, one for the descendants' or ancestors' listing and one for the
 * family site, and the two commands that use them. MakeRospis and MakeFamilySite each open their
 * dialog and copy its choices into option structs before the dialog is destroyed. They then do the
 * writing inside RunWithProgress and end with ShowInformation on success or ShowError on failure.
 * Each dialog exposes its widgets as public members and turns them into options only through
 * Options(), Format() or Folder(), so those calls belong after exec() and before the dialog goes
 * out of scope.
 */
#include "reports/ReportsDlg.h"

#include "store/StoreError.h"
#include "ui/Dialogs.h"
#include "ui/Progress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <optional>

namespace {

// Adds OK and Cancel, wired to accept and reject, at the bottom of the given layout. Both dialogs
// keep the returned box in BtnPnl, which lets the site dialog enable or disable OK later.
QDialogButtonBox *AddButtons(QDialog *dialog, QVBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->setObjectName(QStringLiteral("BtnPnl"));
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

// The new checkbox is owned by parent and placed in layout. Its accessible name is the caption
// without its '&' shortcut marks, so "&События" is read out as "События".
QCheckBox *AddCheckBox(QWidget *parent, QLayout *layout, const char *name, const QString &text, bool checked)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(QString(text).remove(QLatin1Char('&')));
    box->setChecked(checked);
    layout->addWidget(box);
    return box;
}

// Sets how many years back a birth still counts as living: 1 to 150, starting at
// DefaultLivingYears and shown with the suffix " лет".
QSpinBox *LivingYearsBox(QWidget *parent)
{
    auto *years = new QSpinBox(parent);
    years->setObjectName(QStringLiteral("SpnBxLivingYears"));
    years->setRange(1, 150);
    years->setValue(DefaultLivingYears);
    years->setSuffix(QStringLiteral(" лет"));
    years->setAccessibleName(QStringLiteral("Живущими считать родившихся не раньше, чем столько лет назад"));
    return years;
}

}  // namespace

// Each numbering item carries its TRospisNumbering as int data, and Options casts it back. The
// ancestors' listing offers only Ahnentafel. The descendants' listing offers four numberings, and
// Konovalov, added first, is preselected.
TDlgRospis::TDlgRospis(QWidget *parent, bool ancestors) : QDialog(parent), ancestors_(ancestors)
{
    setObjectName(QStringLiteral("DlgRospis"));
    setWindowTitle(ancestors ? QStringLiteral("Восходящая роспись") : QStringLiteral("Поколенная роспись"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const auto addRow = [&](const QString &label, QWidget *field) {
        auto *caption = new QLabel(label, this);
        caption->setBuddy(field);
        form->addRow(caption, field);
    };

    CmbBxNumbering = new QComboBox(this);
    CmbBxNumbering->setObjectName(QStringLiteral("CmbBxNumbering"));
    CmbBxNumbering->setAccessibleName(QStringLiteral("Нумерация"));
    if (ancestors) {
        CmbBxNumbering->addItem(QStringLiteral("Соса-Страдониц (отец 2n, мать 2n + 1)"),
                                int(TRospisNumbering::Ahnentafel));
    } else {
        CmbBxNumbering->addItem(QStringLiteral("Коновалов: номер-номер родителя, по коленам"),
                                int(TRospisNumbering::Konovalov));
        CmbBxNumbering->addItem(QStringLiteral("д'Абовиль: 1.2.3"), int(TRospisNumbering::DAboville));
        CmbBxNumbering->addItem(QStringLiteral("Генри: 123"), int(TRospisNumbering::Henry));
        CmbBxNumbering->addItem(QStringLiteral("Долгоруков: только мужчины, дочери при отце"),
                                int(TRospisNumbering::Dolgorukov));
    }
    addRow(QStringLiteral("&Нумерация:"), CmbBxNumbering);

    SpnBxGenerations = new QSpinBox(this);
    SpnBxGenerations->setObjectName(QStringLiteral("SpnBxGenerations"));
    // Because 0 is the minimum, the spin box shows the special text "все" in its place, while
    // Options still passes Generations as 0.
    SpnBxGenerations->setRange(0, 999);
    SpnBxGenerations->setSpecialValueText(QStringLiteral("все"));
    SpnBxGenerations->setAccessibleName(QStringLiteral("Колен"));
    addRow(QStringLiteral("&Колен:"), SpnBxGenerations);

    CmbBxFormat = new QComboBox(this);
    CmbBxFormat->setObjectName(QStringLiteral("CmbBxFormat"));
    CmbBxFormat->setAccessibleName(QStringLiteral("Формат"));
    // Each format item carries its TReportFormat as int data, which Format() casts back. ODT is
    // added first, so it is the default.
    CmbBxFormat->addItem(QStringLiteral("ODT: текст для правки в LibreOffice"), int(TReportFormat::Odt));
    CmbBxFormat->addItem(QStringLiteral("PDF: для печати"), int(TReportFormat::Pdf));
    CmbBxFormat->addItem(QStringLiteral("HTML: страница для браузера"), int(TReportFormat::Html));
    addRow(QStringLiteral("&Формат:"), CmbBxFormat);
    layout->addLayout(form);

    auto *lines = new QGroupBox(QStringLiteral("Кого включить"), this);
    auto *linesLayout = new QVBoxLayout(lines);
    RdBtnAll = new QRadioButton(QStringLiteral("&Всех потомков"), lines);
    RdBtnAll->setObjectName(QStringLiteral("RdBtnAll"));
    RdBtnMaleLine = new QRadioButton(QStringLiteral("Только по &мужской линии"), lines);
    RdBtnMaleLine->setObjectName(QStringLiteral("RdBtnMaleLine"));
    for (QRadioButton *button : {RdBtnAll, RdBtnMaleLine}) {
        button->setAccessibleName(button->text().remove(QLatin1Char('&')));
        linesLayout->addWidget(button);
    }
    // The two radio buttons share the group box, so only one can be checked. Options reads only
    // the male-line button, which means "all descendants" simply reaches the options as MaleLine
    // false.
    RdBtnAll->setChecked(true);
    ChckBxDaughtersChildren =
        AddCheckBox(lines, linesLayout, "ChckBxDaughtersChildren", QStringLiteral("С &детьми дочерей"), true);
    layout->addWidget(lines);
    // For ancestors the line choices are hidden but not removed, so Options still copies their
    // defaults: all descendants, with daughters' children.
    lines->setVisible(!ancestors);

    auto *shown = new QGroupBox(QStringLiteral("Что показать"), this);
    auto *shownLayout = new QVBoxLayout(shown);
    ChckBxEvents = AddCheckBox(shown, shownLayout, "ChckBxEvents", QStringLiteral("&События"), true);
    ChckBxCitations =
        AddCheckBox(shown, shownLayout, "ChckBxCitations", QStringLiteral("&Источники в сносках"), true);
    ChckBxPhotos = AddCheckBox(shown, shownLayout, "ChckBxPhotos", QStringLiteral("Фото&графии"), false);
    ChckBxLiving = AddCheckBox(shown, shownLayout, "ChckBxLiving",
                               QStringLiteral("Живущих &полностью (иначе только имя)"), false);
    layout->addWidget(shown);
    BtnPnl = AddButtons(this, layout);
}

// Reads the current state of every widget into a fresh TRospisOptions. Only Ancestors comes from
// the constructor argument rather than from a widget.
TRospisOptions TDlgRospis::Options() const
{
    TRospisOptions options;
    options.Ancestors = ancestors_;
    options.Numbering = TRospisNumbering(CmbBxNumbering->currentData().toInt());
    options.MaleLine = RdBtnMaleLine->isChecked();
    options.DaughtersChildren = ChckBxDaughtersChildren->isChecked();
    options.Generations = SpnBxGenerations->value();
    options.Events = ChckBxEvents->isChecked();
    options.Citations = ChckBxCitations->isChecked();
    options.Photos = ChckBxPhotos->isChecked();
    options.LivingInFull = ChckBxLiving->isChecked();
    return options;
}

TReportFormat TDlgRospis::Format() const
{
    return TReportFormat(CmbBxFormat->currentData().toInt());
}

TDlgFamilySite::TDlgFamilySite(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgFamilySite"));
    setWindowTitle(QStringLiteral("Сайт семьи"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("&Папка сайта (пустая или прежний сайт):"), this);
    layout->addWidget(label);
    auto *row = new QHBoxLayout;
    EdtFolder = new QLineEdit(this);
    EdtFolder->setObjectName(QStringLiteral("EdtFolder"));
    EdtFolder->setAccessibleName(QStringLiteral("Папка сайта"));
    label->setBuddy(EdtFolder);
    auto *browse = new QPushButton(QStringLiteral("&Выбрать..."), this);
    browse->setObjectName(QStringLiteral("BtnBrowse"));
    browse->setAccessibleName(QStringLiteral("Выбрать папку"));
    // An empty result from ChooseFolder, as when the chooser is closed without a choice, leaves
    // the typed folder unchanged.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder = ChooseFolder(this, QStringLiteral("Папка сайта"), EdtFolder->text());
        if (!folder.isEmpty())
            EdtFolder->setText(folder);
    });
    row->addWidget(EdtFolder, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    ChckBxLiving = AddCheckBox(this, layout, "ChckBxLiving",
                               QStringLiteral("Показывать &живущих полностью (иначе «Живущий» без сведений)"), false);
    auto *yearsRow = new QHBoxLayout;
    auto *yearsLabel = new QLabel(QStringLiteral("Живущими считать родившихся &менее чем:"), this);
    SpnBxLivingYears = LivingYearsBox(this);
    yearsLabel->setBuddy(SpnBxLivingYears);
    yearsRow->addWidget(yearsLabel);
    yearsRow->addWidget(SpnBxLivingYears);
    yearsRow->addStretch();
    layout->addLayout(yearsRow);
    BtnPnl = AddButtons(this, layout);
    // OK stays disabled while the folder text is blank after trimming. enableOk is called once by
    // hand because textChanged is not emitted for the initial empty text.
    const auto enableOk = [this] { BtnPnl->button(QDialogButtonBox::Ok)->setEnabled(!EdtFolder->text().trimmed().isEmpty()); };
    connect(EdtFolder, &QLineEdit::textChanged, this, enableOk);
    enableOk();
}

QString TDlgFamilySite::Folder() const
{
    // Trims the same way the OK check does, so after OK the folder handed on is never blank.
    return EdtFolder->text().trimmed();
}

TSiteOptions TDlgFamilySite::Options() const
{
    TSiteOptions options;
    options.LivingInFull = ChckBxLiving->isChecked();
    options.LivingYears = SpnBxLivingYears->value();
    return options;
}

// The file name comes from the save chooser. Either cancel, in the dialog or in the chooser, ends
// the command quietly.
void MakeRospis(QWidget *owner, const std::string &storagePath, const std::string &person, bool ancestors)
{
    TRospisOptions options;
    TReportFormat format = TReportFormat::Odt;
    {
        // The dialog exists only inside this block. Its choices are copied out first, so the file
        // chooser and the progress dialog open after it has closed.
        TDlgRospis dialog(owner, ancestors);
        if (dialog.exec() != QDialog::Accepted)
            return;
        options = dialog.Options();
        format = dialog.Format();
    }
    // For PDF the extension is "pdf", which gives the filter "PDF (*.pdf)" and the default suffix
    // "pdf".
    const QString extension = QString::fromLatin1(ReportFormatExtension(format));
    const QString file = ChooseSaveFile(owner, ancestors ? QStringLiteral("Восходящая роспись")
                                                         : QStringLiteral("Поколенная роспись"),
                                        extension.toUpper() + QStringLiteral(" (*.") + extension + QLatin1Char(')'),
                                        extension);
    if (file.isEmpty())
        return;
    std::size_t entries = 0;
    try {
        // entries is set through the reference capture and is read below only when the run threw
        // nothing. The progress reporter is ignored here.
        RunWithProgress(owner, QStringLiteral("Роспись..."), [&](const TProgressReport &) {
            entries = WriteRospisFile(storagePath, person, options, format, file);
        });
    } catch (const std::exception &error) {
        ShowError(owner, QString::fromStdString(UserErrorText(error)));
        return;
    }
    ShowInformation(owner, QStringLiteral("Роспись записана в файл «%1»: человек %2.").arg(file).arg(entries));
}

void MakeFamilySite(QWidget *owner, const std::string &storagePath)
{
    QString folder;
    TSiteOptions options;
    {
        TDlgFamilySite dialog(owner);
        if (dialog.exec() != QDialog::Accepted)
            return;
        folder = dialog.Folder();
        options = dialog.Options();
    }
    // Stays empty until WriteFamilySite returns inside the progress run, and is dereferenced below
    // only after a run that threw nothing.
    std::optional<TSiteReport> report;
    try {
        RunWithProgress(owner, QStringLiteral("Сайт семьи..."), [&](const TProgressReport &progress) {
            // The running dialog's progress reporter reaches the site writer through the options.
            // That is how a cancel turns into the TSiteCancelled caught below.
            options.Progress = progress;
            report = WriteFamilySite(storagePath, folder.toStdString(), options);
        });
    } catch (const TSiteCancelled &) {
        return;
    } catch (const std::exception &error) {
        ShowError(owner, QString::fromStdString(UserErrorText(error)));
        return;
    }
    ShowInformation(owner, QStringLiteral("Сайт записан в папку «%1»: людей %2 (из них живущих %3), фамилий %4, мест %5. "
                                          "Откройте в ней index.html.")
                               .arg(folder)
                               .arg(report->People)
                               .arg(report->Living)
                               .arg(report->Surnames)
                               .arg(report->Places));
}
