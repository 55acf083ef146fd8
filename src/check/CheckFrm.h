// The window of the tree check: the findings grouped by kind, the cards they
// name opened in the editor by a double click, link repairs after the user
// confirms them, and the findings saved as a text file.
#pragma once

#include "check/logic/TreeCheck.h"
#include "ui/CardEditor.h"

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

class TFrmCheck : public QDialog {
    Q_OBJECT
public:
    TFrmCheck(const std::string &storagePath, TCardEditor editor, QWidget *parent = nullptr);

    // Reads every card with a progress window that can cancel; false when the
    // user cancelled (the findings shown before stay).
    bool RunCheck();
    // True once a repair or an edit has written a card.
    bool CardsChanged() const { return changed_; }
    const TCheckReport &Report() const { return report_; }
    // The limits of the date rules; the window's fields show and change them.
    static TCheckThresholds &Thresholds();

    QTreeWidget *TrVwFindings = nullptr;
    QLabel *LblSummary = nullptr;
    QSpinBox *SpnLife = nullptr;
    QSpinBox *SpnMotherMin = nullptr;
    QSpinBox *SpnMotherMax = nullptr;
    QSpinBox *SpnFatherMin = nullptr;
    QSpinBox *SpnFatherMax = nullptr;
    QSpinBox *SpnAfterFather = nullptr;
    QPushButton *BtnCheck = nullptr;
    QPushButton *BtnRepair = nullptr;
    QPushButton *BtnRepairAll = nullptr;
    QPushButton *BtnMerge = nullptr;
    QPushButton *BtnSave = nullptr;
    QPushButton *BtnClose = nullptr;

public slots:
    void BtnCheckClick();
    // Repairs the selected finding after a confirmation.
    void BtnRepairClick();
    // Repairs every finding of the selected kind that has a repair, after one confirmation.
    void BtnRepairAllClick();
    // Opens «Объединить карточки» for the selected likely duplicates.
    void BtnMergeClick();
    void BtnSaveClick();
    void FindingDblClick(QTreeWidgetItem *item);

private:
    void ShowReport();
    void UpdateButtons();
    // The finding of an item; null for a group item.
    const TFinding *FindingOf(const QTreeWidgetItem *item) const;
    TFindingKind KindOf(const QTreeWidgetItem *item) const;
    // Applies the repairs of the findings (indexes into the report) and
    // takes them from the list; tells about any that no longer held.
    void Repair(const std::vector<int> &findings);

    std::string storagePath_;
    TCardEditor editor_;
    TCheckReport report_;
    std::vector<bool> repaired_;
    bool changed_ = false;
};

// "Древо" → "Проверить древо...": runs the check over owner and, unless the
// user cancelled it, shows its window. True when cards were written meanwhile.
bool ExecuteTreeCheck(const std::string &storagePath, const TCardEditor &editor, QWidget *owner);
