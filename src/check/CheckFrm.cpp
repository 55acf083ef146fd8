/*
 * A dialog that checks the tree of cards in a storage folder against date limits the user sets,
 * lists the findings grouped by kind, and lets the user repair one finding or all of a kind, merge
 * two likely duplicate cards, save the list as text, or open a card in the editor. RunCheck copies
 * the spin boxes into the shared thresholds, runs CheckTree behind a progress dialog and keeps the
 * report. repaired_ runs parallel to report_.Findings and marks findings that are done or no
 * longer hold, and ShowReport leaves those out. Each action that writes cards sets changed_, which
 * ExecuteTreeCheck returns once the dialog closes.
 */
#include "check/CheckFrm.h"

#include "check/MergeFrm.h"

#include "ui/Dialogs.h"
#include "ui/Progress.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/FileIO.h"
#include "store/StoreError.h"

#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Item data: the finding's index in the report for a finding, -1 - kind for a group.
constexpr int FindingRole = Qt::UserRole;

// Builds the QString from the view's pointer and explicit length, so the text needs no terminating
// zero.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Adds a labelled row to the form with a spin box ranging from 0 to maximum. The accessible name
// is the caption with its mnemonic ampersand removed, so "&Жизнь дольше, лет:" gives "Жизнь
// дольше, лет:".
QSpinBox *LimitField(QWidget *parent, QFormLayout *form, const char *name, const char *caption, int maximum)
{
    auto *field = new QSpinBox(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setRange(0, maximum);
    auto *label = new QLabel(QString::fromUtf8(caption), parent);
    label->setBuddy(field);
    field->setAccessibleName(label->text().remove(QLatin1Char('&')));
    form->addRow(label, field);
    return field;
}

QPushButton *Button(QWidget *parent, const char *name, const char *caption)
{
    auto *button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // With autoDefault off, a focused button does not become the dialog's default, so pressing
    // Enter in a spin box does not click it.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TCheckThresholds &TFrmCheck::Thresholds()
{
    // A function-local static, created on the first call and shared by every check window in the
    // process, so limits entered in one check become the starting values of the next.
    static TCheckThresholds thresholds;
    return thresholds;
}

TFrmCheck::TFrmCheck(const std::string &storagePath, TCardEditor editor, QWidget *parent)
    : QDialog(parent), storagePath_(storagePath), editor_(std::move(editor))
{
    setObjectName(QStringLiteral("FrmCheck"));
    setWindowTitle(QStringLiteral("Проверка древа"));
    resize(900, 600);

    auto *layout = new QVBoxLayout(this);

    auto *limits = new QGroupBox(QStringLiteral("Пределы для дат"), this);
    limits->setObjectName(QStringLiteral("GrpBxLimits"));
    auto *columns = new QHBoxLayout(limits);
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    SpnLife = LimitField(limits, left, "SpnLife", "&Жизнь дольше, лет:", 200);
    SpnAfterFather = LimitField(limits, left, "SpnAfterFather", "Рождение после смерти &отца, дней:", 1000);
    SpnMotherMin = LimitField(limits, right, "SpnMotherMin", "&Мать моложе, лет:", 100);
    SpnMotherMax = LimitField(limits, right, "SpnMotherMax", "М&ать старше, лет:", 100);
    auto *far = new QFormLayout;
    columns->addLayout(far);
    SpnFatherMin = LimitField(limits, far, "SpnFatherMin", "О&тец моложе, лет:", 100);
    SpnFatherMax = LimitField(limits, far, "SpnFatherMax", "От&ец старше, лет:", 120);
    // The fields start from the limits used by the last check.
    const TCheckThresholds &t = Thresholds();
    SpnLife->setValue(t.MaxLifeYears);
    SpnAfterFather->setValue(t.MaxDaysAfterFatherDeath);
    SpnMotherMin->setValue(t.MotherMinAge);
    SpnMotherMax->setValue(t.MotherMaxAge);
    SpnFatherMin->setValue(t.FatherMinAge);
    SpnFatherMax->setValue(t.FatherMaxAge);
    layout->addWidget(limits);

    TrVwFindings = new QTreeWidget(this);
    TrVwFindings->setObjectName(QStringLiteral("TrVwFindings"));
    TrVwFindings->setAccessibleName(QStringLiteral("Замечания"));
    TrVwFindings->setHeaderHidden(true);
    TrVwFindings->setColumnCount(1);
    // Long findings are scrolled to, not cut off.
    TrVwFindings->header()->setStretchLastSection(false);
    TrVwFindings->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    TrVwFindings->setUniformRowHeights(true);
    TrVwFindings->setSelectionMode(QAbstractItemView::SingleSelection);
    TrVwFindings->setToolTip(QStringLiteral("Двойной щелчок открывает карточку"));
    layout->addWidget(TrVwFindings, 1);

    LblSummary = new QLabel(this);
    LblSummary->setObjectName(QStringLiteral("LblSummary"));
    LblSummary->setAccessibleName(QStringLiteral("Итог проверки"));
    layout->addWidget(LblSummary);

    auto *buttons = new QHBoxLayout;
    BtnCheck = Button(this, "BtnCheck", "Проверить снова");
    BtnRepair = Button(this, "BtnRepair", "Исправить");
    BtnRepairAll = Button(this, "BtnRepairAll", "Исправить все такие");
    BtnMerge = Button(this, "BtnMerge", "Объединить карточки...");
    BtnSave = Button(this, "BtnSave", "Сохранить...");
    BtnClose = Button(this, "BtnClose", "Закрыть");
    buttons->addWidget(BtnCheck);
    buttons->addStretch(1);
    buttons->addWidget(BtnRepair);
    buttons->addWidget(BtnRepairAll);
    buttons->addWidget(BtnMerge);
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);

    connect(BtnCheck, &QPushButton::clicked, this, &TFrmCheck::BtnCheckClick);
    connect(BtnRepair, &QPushButton::clicked, this, &TFrmCheck::BtnRepairClick);
    connect(BtnRepairAll, &QPushButton::clicked, this, &TFrmCheck::BtnRepairAllClick);
    connect(BtnMerge, &QPushButton::clicked, this, &TFrmCheck::BtnMergeClick);
    connect(BtnSave, &QPushButton::clicked, this, &TFrmCheck::BtnSaveClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    // A lambda is needed because itemDoubleClicked passes both the item and the column, and
    // FindingDblClick takes only the item.
    connect(TrVwFindings, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { FindingDblClick(item); });
    connect(TrVwFindings, &QTreeWidget::itemSelectionChanged, this, &TFrmCheck::UpdateButtons);
    // Nothing is selected yet, so this starts with every action button that needs a finding
    // disabled.
    UpdateButtons();
}

// Returns false only when the user cancels the progress dialog; the previous report, the list and
// repaired_ are then left as they were.
bool TFrmCheck::RunCheck()
{
    TCheckThresholds &limits = Thresholds();
    limits.MaxLifeYears = SpnLife->value();
    limits.MaxDaysAfterFatherDeath = SpnAfterFather->value();
    limits.MotherMinAge = SpnMotherMin->value();
    limits.MotherMaxAge = SpnMotherMax->value();
    limits.FatherMinAge = SpnFatherMin->value();
    limits.FatherMaxAge = SpnFatherMax->value();

    // The cards are read on other threads behind the progress dialog.
    QWidget *owner = isVisible() ? static_cast<QWidget *>(this) : parentWidget();
    TCheckReport report;
    RunWithProgress(owner, QStringLiteral("Карточки читаются и проверяются..."),
                    [&](const TProgressReport &progress) { report = CheckTree(storagePath_, limits, progress); });
    if (report.Cancelled)
        return false;
    // report is a local that the lambda fills by reference, and it is moved into report_ only
    // after RunWithProgress returns without cancellation.
    report_ = std::move(report);
    // Every new report starts with nothing marked, one flag per finding, so the indices match.
    repaired_.assign(report_.Findings.size(), false);
    ShowReport();
    return true;
}

// Rebuilds the tree from report_. Each run of adjacent findings of the same kind becomes one
// group, so kinds A, A, B, A give the groups A (2), B (1) and A (1). A group stores -1 - kind:
// kind 0 gives -1 and kind 2 gives -3. These values are always negative, which is how FindingOf
// tells a group apart from a finding.
void TFrmCheck::ShowReport()
{
    TrVwFindings->clear();
    std::size_t shown = 0;
    const auto &findings = report_.Findings;
    for (std::size_t b = 0; b < findings.size();) {
        std::size_t e = b;
        while (e < findings.size() && findings[e].Kind == findings[b].Kind)
            ++e;
        auto *group = new QTreeWidgetItem(TrVwFindings);
        group->setData(0, FindingRole, -1 - int(findings[b].Kind));
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        int count = 0;
        for (; b < e; ++b) {
            if (repaired_[b])
                continue;
            auto *item = new QTreeWidgetItem(group);
            item->setText(0, Text(findings[b].Text));
            item->setToolTip(0, item->text(0));
            item->setData(0, FindingRole, int(b));
            ++count;
        }
        // b now equals e, so b - 1 is the last finding of the run, and it shares the run's kind.
        group->setText(0, Text(FindingKindTitle(findings[b - 1].Kind)) + QStringLiteral(" (%1)").arg(count));
        // A group whose findings are all repaired is dropped; deleting the item also removes it
        // from the tree.
        if (count == 0)
            delete group;
        shown += std::size_t(count);
    }
    TrVwFindings->expandAll();
    // The count covers only the findings still listed, not the whole report.
    LblSummary->setText(shown == 0 ? QStringLiteral("Карточек: %1. Замечаний нет.").arg(report_.CardCount)
                                   : QStringLiteral("Карточек: %1, замечаний: %2.").arg(report_.CardCount).arg(shown));
    UpdateButtons();
}

const TFinding *TFrmCheck::FindingOf(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    // Group items store negative values and are rejected here, as is any index beyond the report,
    // so only finding rows give a finding.
    const int index = item->data(0, FindingRole).toInt();
    return index >= 0 && std::size_t(index) < report_.Findings.size() ? &report_.Findings[std::size_t(index)] : nullptr;
}

TFindingKind TFrmCheck::KindOf(const QTreeWidgetItem *item) const
{
    if (const TFinding *finding = FindingOf(item))
        return finding->Kind;
    // For a group, the kind is decoded from the stored value: -3 gives kind 2. The caller must
    // pass a non-null item.
    return TFindingKind(-1 - item->data(0, FindingRole).toInt());
}

void TFrmCheck::UpdateButtons()
{
    const QList<QTreeWidgetItem *> selected = TrVwFindings->selectedItems();
    const QTreeWidgetItem *item = selected.isEmpty() ? nullptr : selected.first();
    const TFinding *finding = FindingOf(item);
    BtnRepair->setEnabled(finding && finding->Repair.Kind != TRepairKind::None);
    bool any = false;
    if (item) {
        // The group is the selected item itself or, for a finding, its parent. Repair All is
        // enabled as soon as one listed finding in that group has a repair.
        const QTreeWidgetItem *group = finding ? item->parent() : item;
        for (int i = 0; group && i < group->childCount() && !any; ++i)
            if (const TFinding *f = FindingOf(group->child(i)))
                any = f->Repair.Kind != TRepairKind::None;
    }
    BtnRepairAll->setEnabled(any);
    // Merging works only on a likely-duplicate finding that names exactly two cards.
    BtnMerge->setEnabled(finding && finding->Kind == TFindingKind::LikelyDuplicate && finding->Cards.size() == 2);
}

void TFrmCheck::BtnMergeClick()
{
    const QList<QTreeWidgetItem *> selected = TrVwFindings->selectedItems();
    const TFinding *finding = selected.isEmpty() ? nullptr : FindingOf(selected.first());
    if (!finding || finding->Kind != TFindingKind::LikelyDuplicate || finding->Cards.size() != 2)
        return;
    // The index is taken before the merge, while the pointer still points into report_.Findings.
    const std::size_t index = std::size_t(finding - report_.Findings.data());
    if (!ExecuteMergeCards(this, storagePath_, finding->Cards[0], finding->Cards[1]))
        return;
    changed_ = true;
    // Other findings may name the gone card: they are off the list until the next check.
    const std::string gone = std::filesystem::exists(CardFolderPath(storagePath_, finding->Cards[1]))
                                 ? finding->Cards[0]
                                 : finding->Cards[1];
    for (std::size_t i = 0; i < report_.Findings.size(); ++i) {
        const std::vector<std::string> &cards = report_.Findings[i].Cards;
        // Both the merged finding and every finding that names the gone card are hidden.
        if (i == index || std::find(cards.begin(), cards.end(), gone) != cards.end())
            repaired_[i] = true;
    }
    ShowReport();
}

void TFrmCheck::BtnCheckClick()
{
    RunCheck();
}

void TFrmCheck::BtnRepairClick()
{
    const QList<QTreeWidgetItem *> selected = TrVwFindings->selectedItems();
    const TFinding *finding = selected.isEmpty() ? nullptr : FindingOf(selected.first());
    if (!finding || finding->Repair.Kind == TRepairKind::None)
        return;
    const QString question = QStringLiteral("Исправить?\n%1\n\n%2")
                                 .arg(Text(finding->Text), Text(RepairText(storagePath_, finding->Repair)));
    if (!AskYesNo(this, question))
        return;
    // The finding's position in the report is the index that Repair and repaired_ use.
    Repair({int(finding - report_.Findings.data())});
}

void TFrmCheck::BtnRepairAllClick()
{
    const QList<QTreeWidgetItem *> selected = TrVwFindings->selectedItems();
    if (selected.isEmpty())
        return;
    // The kind comes from either a selected finding or a selected group.
    const TFindingKind kind = KindOf(selected.first());
    std::vector<int> repairable;
    // Findings already hidden and findings without a repair are skipped.
    for (std::size_t i = 0; i < report_.Findings.size(); ++i)
        if (!repaired_[i] && report_.Findings[i].Kind == kind && report_.Findings[i].Repair.Kind != TRepairKind::None)
            repairable.push_back(int(i));
    if (repairable.empty())
        return;
    // What will be written, the first few one by one.
    constexpr std::size_t Listed = 5;
    QString changes;
    // For example, with 8 repairable findings, 5 repair lines are listed, followed by "и ещё 3.".
    for (std::size_t k = 0; k < repairable.size() && k < Listed; ++k)
        changes += QLatin1Char('\n') + Text(RepairText(storagePath_, report_.Findings[std::size_t(repairable[k])].Repair));
    if (repairable.size() > Listed)
        changes += QStringLiteral("\nи ещё %1.").arg(repairable.size() - Listed);
    // %2 appears twice in the text, and both places receive the count.
    const QString question = QStringLiteral("Исправить все замечания вида «%1» (%2)? Будет записано карточек: до %2.\n%3")
                                 .arg(Text(FindingKindTitle(kind)))
                                 .arg(repairable.size())
                                 .arg(changes);
    if (!AskYesNo(this, question))
        return;
    Repair(repairable);
}

// Applies the given findings in order. A false result from ApplyRepair counts as stale, since the
// cards changed after the check. Every finding processed is marked, whether applied or stale. A
// TStoreError stops the loop: the findings before it stay marked, while the failing one and those
// after it stay listed. The list is redrawn before the error is shown.
void TFrmCheck::Repair(const std::vector<int> &findings)
{
    std::size_t stale = 0;
    try {
        for (int i : findings) {
            if (ApplyRepair(storagePath_, report_.Findings[std::size_t(i)])) {
                changed_ = true;
            } else {
                ++stale;
            }
            // Done or no longer true: either way it is off the list.
            repaired_[std::size_t(i)] = true;
        }
    } catch (const TStoreError &error) {
        ShowReport();
        ShowError(this, Text(error.what()));
        return;
    }
    ShowReport();
    if (stale > 0)
        ShowInformation(this, QStringLiteral("Замечаний, которые уже не подтвердились (карточки изменились после "
                                             "проверки): %1. Они ничего не изменили.")
                                  .arg(stale));
}

void TFrmCheck::BtnSaveClick()
{
    const QString path = ChooseSaveFile(this, QStringLiteral("Сохранить замечания"),
                                        QStringLiteral("Простой текстовый файл (*.txt)"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    // What is saved is what the window shows: repaired findings are gone from it.
    TCheckReport shown;
    shown.CardCount = report_.CardCount;
    for (std::size_t i = 0; i < report_.Findings.size(); ++i)
        if (!repaired_[i])
            shown.Findings.push_back(report_.Findings[i]);
    try {
        WriteFileAtomically(path.toStdString(), FindingsText(storagePath_, shown));
    } catch (const TStoreError &error) {
        ShowError(this, Text(error.what()));
    }
}

void TFrmCheck::FindingDblClick(QTreeWidgetItem *item)
{
    // A double-click opens the finding's first card; group rows and findings without cards do
    // nothing.
    const TFinding *finding = FindingOf(item);
    if (!finding || finding->Cards.empty())
        return;
    const std::string identifier = finding->Cards.front();
    // The card may have been merged away or deleted since the check, so its folder must still
    // exist before it is loaded.
    if (CardFolderPath(storagePath_, identifier).empty() ||
        !QFileInfo(QString::fromStdString(CardFolderPath(storagePath_, identifier))).isDir()) {
        ShowError(this, QStringLiteral("Карточки \"%1\" уже нет.").arg(Text(identifier)));
        return;
    }
    TPersonRecord record = LoadPerson(identifier, storagePath_);
    // The editor may be empty. changed_ is set only when the editor reports a change.
    if (editor_ && editor_(this, storagePath_, record))
        changed_ = true;
}

// The window opens only after a first check has completed; a cancelled check returns false without
// showing it.
bool ExecuteTreeCheck(const std::string &storagePath, const TCardEditor &editor, QWidget *owner)
{
    TFrmCheck window(storagePath, editor, owner);
    if (!window.RunCheck())
        return false;
    window.exec();
    return window.CardsChanged();
}
