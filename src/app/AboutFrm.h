// The about box: the program's name, version and a short description.
#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QTextEdit;

// The about text, lines separated by CR LF, no line break after the last.
QString AboutText();

class TFrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget *owner = nullptr);

    QTextEdit *Mm = nullptr;
    QDialogButtonBox *ButtonPanel1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
};
