// «Объединить карточки»: two cards of one person side by side, field by
// field, the fields that differ marked, a choice per field; the merge itself
// is CardMerge's.
#pragma once

#include "check/logic/CardMerge.h"

#include <QDialog>
#include <array>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

class TFrmMerge : public QDialog {
    Q_OBJECT
public:
    // Throws TStoreError when a card cannot be read.
    TFrmMerge(const std::string &storagePath, const std::string &firstId, const std::string &secondId,
              QWidget *parent = nullptr);

    // The card that stays (after any swap) and the one that goes.
    const std::string &FirstId() const { return first_.Record.Identifier; }
    const std::string &SecondId() const { return second_.Record.Identifier; }
    TMergeChoices Choices() const;

    QLabel *LblFirst = nullptr;
    QLabel *LblSecond = nullptr;
    QPushButton *BtnSwap = nullptr;
    QPushButton *BtnMerge = nullptr;
    QPushButton *BtnCancel = nullptr;
    // One per field, in the order of TMergeField.
    std::array<QComboBox *, MergeFieldCount> CmbBxTake{};
    std::array<QLabel *, MergeFieldCount> LblFirstValue{};
    std::array<QLabel *, MergeFieldCount> LblSecondValue{};

public slots:
    // The other card stays.
    void BtnSwapClick();

private:
    void ShowCards();

    std::string storagePath_;
    TMergeCard first_, second_;
};

// Shows the window for the two cards and, when the user agrees, merges them:
// the card that goes is moved to the desktop's trash (or, when there is none,
// deleted after asking again). True when the cards were merged; the removed
// card is then announced through TCardEvents.
bool ExecuteMergeCards(QWidget *owner, const std::string &storagePath, const std::string &firstId,
                       const std::string &secondId);
