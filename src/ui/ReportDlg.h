// A message with a long report below it (an import's findings): all of the
// report can be read in a scrolled field and saved as a text file, and the
// message ends in a question answered Yes or No.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TDlgReport : public QDialog {
    Q_OBJECT
public:
    TDlgReport(const QString &title, const QString &text, const QString &report, QWidget *parent = nullptr);

    QLabel *LblText;
    QPlainTextEdit *MmReport;
    QPushButton *BtnSave;
    QPushButton *BtnYes;
    QPushButton *BtnNo;

private:
    void BtnSaveClick();
};
