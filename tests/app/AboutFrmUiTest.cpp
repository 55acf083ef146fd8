/*
 * Checks the about box: the exact text AboutText returns, the window title, and that the field
 * shows the same lines. It also checks that the field ignores typing and wraps and centres its
 * long lines, and that its single Close button hides the box.
 */
#include "app/AboutFrm.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

class TFrmAboutUiTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheAboutText()
    {
        QCOMPARE(AboutText(),
                 QStringLiteral("\r\n\r\n\r\nKinlore 1.2.3\r\n"
                                "Программа Kinlore (Kindred Lore) - простое фамильное дерево\r\n"
                                "+ Простейший интерфейс: не нужно тратить время на изучение;\r\n"
                                "+ Карточки людей хранятся в виде обычных папок: очень просто можно копировать, "
                                "архивировать, пересылать отдельные карточки\r\n"
                                "+ Построение как древа предков, так и древа потомков"));
        TFrmAbout about;
        QCOMPARE(about.windowTitle(), QStringLiteral("О программе"));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // The field separates lines with "\n" while AboutText uses "\r\n", so both are split into
        // lines before comparing. The three leading blank lines become empty entries.
        QCOMPARE(about.Mm->toPlainText().split(QLatin1Char('\n')), AboutText().split(QStringLiteral("\r\n")));
    }

    void textCannotBeEditedAndLongLinesWrap()
    {
        TFrmAbout about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        const QString before = about.Mm->toPlainText();
        about.Mm->setFocus();
        // Typing and Backspace leave the text unchanged, so the field takes no keyboard editing.
        QTest::keyClicks(about.Mm, QStringLiteral("xyz"));
        QTest::keyClick(about.Mm, Qt::Key_Backspace);
        QCOMPARE(about.Mm->toPlainText(), before);

        // A horizontal scroll maximum of 0 means no line runs past the width.
        QCOMPARE(about.Mm->horizontalScrollBar()->maximum(), 0);
        // Block 6 is the line about card folders. Blocks 0 to 2 are blank, 3 is the name and
        // version, 4 the description, and 5 the first "+" line.
        const QTextBlock longLine = about.Mm->document()->findBlockByNumber(6);
        QVERIFY(longLine.layout()->lineCount() > 1);
        QCOMPARE(longLine.layout()->textOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }

    void closeButtonClosesTheBox()
    {
        TFrmAbout about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QPushButton *close = about.ButtonPanel1->button(QDialogButtonBox::Close);
        QVERIFY(close);
        QCOMPARE(about.ButtonPanel1->buttons().size(), 1);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }
};

QTEST_MAIN(TFrmAboutUiTest)
#include "AboutFrmUiTest.moc"
