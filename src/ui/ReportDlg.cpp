/*
 * Builds a dialog with a wrapping, selectable message and a read-only report field that takes all
 * spare height. Yes accepts the dialog and No rejects it. Save writes the report to a chosen text
 * file and leaves the dialog open.
 */
#include "ui/ReportDlg.h"

#include "ui/Dialogs.h"
#include "store/FileIO.h"
#include "store/StoreError.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDlgReport::TDlgReport(const QString &title, const QString &text, const QString &report, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    LblText = new QLabel(text, this);
    LblText->setObjectName(QStringLiteral("LblText"));
    LblText->setWordWrap(true);
    LblText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    MmReport = new QPlainTextEdit(report, this);
    MmReport->setObjectName(QStringLiteral("MmReport"));
    MmReport->setReadOnly(true);
    MmReport->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MmReport->setAccessibleName(QStringLiteral("Отчёт"));
    auto *buttons = new QDialogButtonBox(this);
    BtnSave = buttons->addButton(QStringLiteral("&Сохранить..."), QDialogButtonBox::ActionRole);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnYes = buttons->addButton(QStringLiteral("&Да"), QDialogButtonBox::YesRole);
    BtnYes->setObjectName(QStringLiteral("BtnYes"));
    BtnNo = buttons->addButton(QStringLiteral("&Нет"), QDialogButtonBox::NoRole);
    BtnNo->setObjectName(QStringLiteral("BtnNo"));
    // Yes is the default button, so Enter answers Yes.
    BtnYes->setDefault(true);
    connect(BtnSave, &QPushButton::clicked, this, &TDlgReport::BtnSaveClick);
    connect(BtnYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnNo, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LblText);
    layout->addWidget(MmReport, 1);
    layout->addWidget(buttons);
    resize(640, 480);
}

void TDlgReport::BtnSaveClick()
{
    const QString path = ChooseSaveFile(this, QStringLiteral("Сохранить отчёт"),
                                        QStringLiteral("Простой текстовый файл (*.txt)"), QStringLiteral("txt"));
    // An empty path means the chooser was cancelled, so nothing is written.
    if (path.isEmpty())
        return;
    // The saved text ends in a line break, and every "\n" becomes "\r\n". For example, "a\nb" is
    // saved as "a\r\nb\r\n".
    QString text = MmReport->toPlainText();
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    try {
        WriteFileAtomically(path.toStdString(), text.toStdString());
    } catch (const TStoreError &error) {
        ShowError(this, QString::fromUtf8(error.what()));
    }
}
