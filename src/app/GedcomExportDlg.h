// "Экспорт в GEDCOM...": what to write (format, all cards or the selected
// person's ancestors or descendants), where, and the export itself with a
// progress dialog whose Cancel leaves nothing written.
#pragma once

#include "gedcom/GedcomExport.h"

#include <QDialog>
#include <string>

class QComboBox;
class QDialogButtonBox;
class QRadioButton;

class TDlgGedcomExport : public QDialog {
    Q_OBJECT
public:
    // selectedId: the person the ancestors or descendants are of; empty when
    // no one is selected (only all cards can be chosen then).
    TDlgGedcomExport(QWidget *parent, const std::string &selectedId);

    gedcom::TExportOptions Options() const;

    QComboBox *CmbBxFormat = nullptr;
    QRadioButton *RdBtnAll = nullptr;
    QRadioButton *RdBtnAncestors = nullptr;
    QRadioButton *RdBtnDescendants = nullptr;
    QDialogButtonBox *BtnPnl = nullptr;

private:
    std::string selectedId_;
};

// The whole command: the dialog, the file chooser, the export with progress,
// then a message with the figures or the error.
void ExportToGedcom(QWidget *owner, const std::string &storagePath, const std::string &selectedId);
