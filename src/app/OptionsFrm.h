// The options dialog: where the storage folder is, whether and after what
// template card folders are renamed, and how many backup copies are kept. The dialog reads and writes no file; the
// caller saves the options.
#pragma once

#include "store/Options.h"

#include <QDialog>
#include <string>

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

class TFrmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFrmOptions(QWidget *parent = nullptr);

    // Puts a storage path into the controls: empty chooses "По умолчанию"
    // with the default folder shown in the disabled field.
    void SetDialogPath(const std::string &path);
    // Empty while "По умолчанию" is chosen, else the folder field's text.
    std::string GetDialogPath() const;

    QGroupBox *GrpBxStorage;
    QGroupBox *GrpBxStoragePath;
    QRadioButton *RdBtnDefault;
    QRadioButton *RdBtnCustom;
    QLineEdit *EdtCustom;
    QToolButton *BtnCustomBrowse;
    QPushButton *BtnOpen;
    QGroupBox *GrpBxID;
    QCheckBox *ChckBxAutoID;
    QLineEdit *EdtTemplate;
    QLabel *Label1;
    QGroupBox *GrpBxBackup;
    QSpinBox *SpnBxBackups;
    QCheckBox *ChckBxBackupMedia;
    QDialogButtonBox *ButtonPanel1;

public slots:
    void RdBtnDefaultChange();
    void ChckBxAutoIDChange();
    void EdtCustomButtonClick();
    void BtnOpenClick();
};

namespace gedcom {
struct TBackupOptions;
}

// Shows the dialog modally for the options (and the copies' options, when
// given); on OK stores the dialog's values into them and returns true.
// Cancel leaves them as they were.
bool ExecuteOptionsDialog(TOptions &options, QWidget *owner = nullptr, gedcom::TBackupOptions *backup = nullptr);
