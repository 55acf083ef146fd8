// «Поколенная роспись...», «Восходящая роспись...» and «Сайт семьи...»:
// their option dialogs and the whole commands (dialog, file chooser, the
// work behind the progress dialog, a message with the result or the error).
#pragma once

#include "reports/ReportFiles.h"
#include "reports/logic/FamilySite.h"
#include "reports/logic/Rospis.h"

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class TDlgRospis : public QDialog {
    Q_OBJECT
public:
    // ancestors: the ancestors' listing, which has one numbering and no lines to choose.
    TDlgRospis(QWidget *parent, bool ancestors);

    TRospisOptions Options() const;
    TReportFormat Format() const;

    QComboBox *CmbBxNumbering = nullptr;
    QRadioButton *RdBtnAll = nullptr;
    QRadioButton *RdBtnMaleLine = nullptr;
    QCheckBox *ChckBxDaughtersChildren = nullptr;
    QSpinBox *SpnBxGenerations = nullptr;
    QCheckBox *ChckBxEvents = nullptr;
    QCheckBox *ChckBxCitations = nullptr;
    QCheckBox *ChckBxPhotos = nullptr;
    QCheckBox *ChckBxLiving = nullptr;
    QComboBox *CmbBxFormat = nullptr;
    QDialogButtonBox *BtnPnl = nullptr;

private:
    bool ancestors_;
};

class TDlgFamilySite : public QDialog {
    Q_OBJECT
public:
    explicit TDlgFamilySite(QWidget *parent);

    QString Folder() const;
    TSiteOptions Options() const;

    QLineEdit *EdtFolder = nullptr;
    QCheckBox *ChckBxLiving = nullptr;
    QSpinBox *SpnBxLivingYears = nullptr;
    QDialogButtonBox *BtnPnl = nullptr;
};

// The listing of the person's descendants (or ancestors) into a file the user chooses.
void MakeRospis(QWidget *owner, const std::string &storagePath, const std::string &person, bool ancestors);
// The site of the storage into a folder the user chooses.
void MakeFamilySite(QWidget *owner, const std::string &storagePath);
