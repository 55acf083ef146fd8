/*
 * Builds the about box. AboutText assembles the text with CR LF between lines. The constructor
 * lays out a read-only, centred, word-wrapping text box above a Close button. Each time the dialog
 * is shown, FormShow refills the box from AboutText, with CR LF turned into plain line breaks.
 */
#include "app/AboutFrm.h"

#include "ui/Icons.h"

#include <QDialogButtonBox>
#include <QPalette>
#include <QPushButton>
#include <QTextEdit>
#include <QTextOption>
#include <QVBoxLayout>

QString AboutText()
{
    // The three empty strings become three blank lines above the program's name.
    const QStringList lines{
        QString(),
        QString(),
        QString(),
        QStringLiteral("Kinlore " KINLORE_VERSION),
        QStringLiteral("Программа Kinlore (Kindred Lore) - простое фамильное дерево"),
        QStringLiteral("+ Простейший интерфейс: не нужно тратить время на изучение;"),
        QStringLiteral("+ Карточки людей хранятся в виде обычных папок: очень просто можно копировать, "
                       "архивировать, пересылать отдельные карточки"),
        QStringLiteral("+ Построение как древа предков, так и древа потомков"),
    };
    // join puts the separator only between items, so eight items give seven CR LF and none after
    // the last.
    return lines.join(QStringLiteral("\r\n"));
}

TFrmAbout::TFrmAbout(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    setWindowIcon(ApplicationIcon());
    resize(387, 297);

    Mm = new QTextEdit(this);
    Mm->setObjectName(QStringLiteral("Mm"));
    Mm->setReadOnly(true);
    Mm->setLineWrapMode(QTextEdit::WidgetWidth);
    Mm->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Mm->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Set on the document's default text option, so the centring and wrapping apply to every
    // paragraph the document holds.
    QTextOption centred = Mm->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    centred.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Mm->document()->setDefaultTextOption(centred);
    // The Base colour takes the Button colour, so the text box shares the dialog's background.
    QPalette palette = Mm->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    Mm->setPalette(palette);

    ButtonPanel1 = new QDialogButtonBox(QDialogButtonBox::Close, this);
    ButtonPanel1->setObjectName(QStringLiteral("ButtonPanel1"));
    // Close emits rejected, so pressing it closes the dialog through reject().
    connect(ButtonPanel1, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    // Stretch 1 gives the text box all the spare height; the button row keeps its own.
    layout->addWidget(Mm, 1);
    layout->addWidget(ButtonPanel1);
}

void TFrmAbout::showEvent(QShowEvent *event)
{
    // The text is set before the base handler runs, so it is in place when the dialog appears.
    FormShow();
    QDialog::showEvent(event);
}

void TFrmAbout::FormShow()
{
    // The box shows lines; the text itself keeps CR LF.
    QString lines = AboutText();
    // Each CR LF becomes one line break in the box.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Mm->setPlainText(lines);
}
