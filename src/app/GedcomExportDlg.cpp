/*
 * Builds the export dialog and runs the export it sets up. The dialog only gathers choices.
 * Options turns the combo box's stored format number and the checked radio button into export
 * options. ExportToGedcom then asks for the file, runs gedcom::ExportGedcom through
 * RunWithProgress and shows the figures or the error.
 */
#include "app/GedcomExportDlg.h"

#include "ui/Dialogs.h"
#include "ui/Progress.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>

using gedcom::TExportOptions;
using gedcom::TExportScope;
using gedcom::TGedcomFormat;

TDlgGedcomExport::TDlgGedcomExport(QWidget *parent, const std::string &selectedId)
    : QDialog(parent), selectedId_(selectedId)
{
    setObjectName(QStringLiteral("DlgGedcomExport"));
    setWindowTitle(QStringLiteral("Экспорт в GEDCOM"));
    auto *layout = new QVBoxLayout(this);

    auto *form = new QFormLayout;
    CmbBxFormat = new QComboBox(this);
    CmbBxFormat->setObjectName(QStringLiteral("CmbBxFormat"));
    // Each item carries its TGedcomFormat as an int, which Options casts back; the order of the
    // items is only the order shown.
    CmbBxFormat->addItem(QStringLiteral("GEDCOM 5.5.1"), int(TGedcomFormat::Gedcom551));
    CmbBxFormat->addItem(QStringLiteral("GEDCOM 7.0"), int(TGedcomFormat::Gedcom70));
    CmbBxFormat->addItem(QStringLiteral("GEDZIP: GEDCOM 7.0 с фотографиями и документами"), int(TGedcomFormat::Gedzip));
    CmbBxFormat->setAccessibleName(QStringLiteral("Формат"));
    auto *formatLabel = new QLabel(QStringLiteral("&Формат:"), this);
    formatLabel->setBuddy(CmbBxFormat);
    form->addRow(formatLabel, CmbBxFormat);
    layout->addLayout(form);

    auto *scope = new QGroupBox(QStringLiteral("Кого записать"), this);
    auto *scopeLayout = new QVBoxLayout(scope);
    RdBtnAll = new QRadioButton(QStringLiteral("&Все карточки"), scope);
    RdBtnAncestors = new QRadioButton(QStringLiteral("&Предков выбранного человека"), scope);
    RdBtnDescendants = new QRadioButton(QStringLiteral("П&отомков выбранного человека"), scope);
    const std::pair<QRadioButton *, const char *> buttons[] = {
        {RdBtnAll, "RdBtnAll"}, {RdBtnAncestors, "RdBtnAncestors"}, {RdBtnDescendants, "RdBtnDescendants"}};
    for (const auto &[button, name] : buttons) {
        button->setObjectName(QString::fromLatin1(name));
        // The accessible name is the caption without the '&' that marks the keyboard shortcut, for
        // example "Все карточки".
        button->setAccessibleName(button->text().remove(QLatin1Char('&')));
        scopeLayout->addWidget(button);
    }
    // All starts checked, and the other two are disabled when no person is selected, so Options
    // can only give All then.
    RdBtnAll->setChecked(true);
    RdBtnAncestors->setEnabled(!selectedId.empty());
    RdBtnDescendants->setEnabled(!selectedId.empty());
    layout->addWidget(scope);

    BtnPnl = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BtnPnl->setObjectName(QStringLiteral("BtnPnl"));
    BtnPnl->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
    BtnPnl->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Отмена"));
    connect(BtnPnl, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(BtnPnl, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(BtnPnl);
}

TExportOptions TDlgGedcomExport::Options() const
{
    TExportOptions options;
    options.Format = TGedcomFormat(CmbBxFormat->currentData().toInt());
    options.Scope = RdBtnAncestors->isChecked()     ? TExportScope::Ancestors
                    : RdBtnDescendants->isChecked() ? TExportScope::Descendants
                                                    : TExportScope::All;
    // Root is left unset for All; the other two scopes need the person they start from.
    if (options.Scope != TExportScope::All)
        options.Root = selectedId_;
    return options;
}

void ExportToGedcom(QWidget *owner, const std::string &storagePath, const std::string &selectedId)
{
    TExportOptions options;
    {
        TDlgGedcomExport dialog(owner, selectedId);
        if (dialog.exec() != QDialog::Accepted)
            return;
        options = dialog.Options();
    }
    const bool zip = options.Format == TGedcomFormat::Gedzip;
    // The filter and the default suffix follow the format: .gdz for GEDZIP, .ged for both GEDCOM
    // versions.
    const QString file =
        ChooseSaveFile(owner, QStringLiteral("Экспорт в GEDCOM"),
                       zip ? QStringLiteral("GEDZIP (*.gdz)") : QStringLiteral("GEDCOM (*.ged)"),
                       zip ? QStringLiteral("gdz") : QStringLiteral("ged"));
    if (file.isEmpty())
        return;

    // On a worker thread behind the progress dialog; its Cancel stops the
    // export with nothing written.
    std::optional<gedcom::TExportReport> report;
    try {
        RunWithProgress(owner, QStringLiteral("Экспорт в GEDCOM..."), [&](const TProgressReport &progress) {
            report = gedcom::ExportGedcom(storagePath, file.toStdString(), options, progress);
        });
    } catch (const gedcom::TExportCancelled &) {
        return;
    } catch (const gedcom::TExportError &error) {
        ShowError(owner, QString::fromStdString(error.what()));
        return;
    }
    QString text = QStringLiteral("Записано в файл \"%1\": людей %2, семей %3, файлов %4.")
                       .arg(file)
                       .arg(report->People)
                       .arg(report->Families)
                       .arg(report->MediaFiles);
    // InexactDates counts the dates the format cannot carry exactly; this line is added only when
    // there are some.
    if (report->InexactDates > 0)
        text += QStringLiteral("\nДат, которые GEDCOM не передаёт точно: %1.").arg(report->InexactDates);
    ShowInformation(owner, text);
}
