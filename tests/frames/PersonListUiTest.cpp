/*
 * Tests the person list frame, which shows card identifiers as display names read from a storage
 * folder and lets the user edit the list from a toolbar. Identifiers go in and come out as
 * CRLF-joined text. The tests cover how that text is normalised, what each row shows, read-only
 * mode, and adding and removing entries. TStorage creates the cards, and AnswerPicker sets in
 * advance how the person picker answers the next time it opens.
 */
#include "frames/PersonList.h"

#include "app/ViewerFrm.h"
#include "common/EditorFixture.h"
#include "store/CardStore.h"

#include <QListWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// Collects each row's displayed text, in list order.
QStringList Texts(const TFrmPersonList &list)
{
    QStringList texts;
    for (int i = 0; i < list.LstBxPersons->count(); ++i)
        texts << list.LstBxPersons->item(i)->text();
    return texts;
}

} // namespace

class PersonListUiTest : public QObject {
    Q_OBJECT
private slots:
    void IdentifiersRoundTrip();
    void EntriesShowDisplayNames();
    void ReadOnlyHidesToolBar();
    void RemoveButton();
    void AddThroughPicker();
};

void PersonListUiTest::IdentifiersRoundTrip()
{
    // With no identifiers set, the list returns an empty string.
    TStorage s;
    TFrmPersonList list;
    list.SetStoragePath(s.Path());
    QCOMPARE(list.Identifiers(), std::string());

    // Each pair is the text written and the text read back. A trailing line break is dropped, and
    // a bare LF also ends an entry.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb\r\nc", "a\r\nb\r\nc"},
        {"a\r\nb\r\n", "a\r\nb"},
        {"", ""},
        // Empty lines are no entries: one would end the list in the card file.
        {"a\r\n\r\nb\n", "a\r\nb"},
        {"\r\n", ""},
    };
    for (const auto &[written, read] : cases) {
        list.SetIdentifiers(written);
        QCOMPARE(list.Identifiers(), read);
        // Setting a new list leaves no row selected.
        QVERIFY(list.LstBxPersons->selectedItems().isEmpty());
    }
}

void PersonListUiTest::EntriesShowDisplayNames()
{
    TStorage s;
    s.Card("240305-140709", [](TPersonRecord &c) {
        // Two surnames joined by a comma are shown as the second one followed by the first in
        // brackets.
        c.Surname = "Иванова,Петрова";
        c.Name = "Анна";
        c.Birthday = "00.03.1950";
    });
    TFrmPersonList list;
    list.SetStoragePath(s.Path());
    // A card whose folder is missing shows an empty line and is kept as it is.
    list.SetIdentifiers("240305-140709\r\nmissing\r\n");
    // The birth date 00.03.1950 is shown in the month-year wording.
    QCOMPARE(Texts(list), (QStringList{QStringLiteral("Петрова (Иванова) Анна Март 1950 года"), QStringLiteral("")}));
    QCOMPARE(list.Identifiers(), std::string("240305-140709\r\nmissing"));
}

void PersonListUiTest::ReadOnlyHidesToolBar()
{
    TFrmPersonList list;
    list.show();
    QVERIFY(!list.ReadOnly());
    QVERIFY(list.TlBr->isVisible());
    list.SetReadOnly(true);
    QVERIFY(!list.TlBr->isVisible());
    QVERIFY(!list.TlBtnAdd->isVisible());
    QVERIFY(!list.TlBtnRemove->isVisible());
    list.SetReadOnly(false);
    QVERIFY(list.TlBr->isVisible());
}

void PersonListUiTest::RemoveButton()
{
    TStorage s;
    TFrmPersonList list;
    list.SetStoragePath(s.Path());
    list.SetIdentifiers("a\r\nb\r\nc");
    list.show();
    // With no current row, the remove button does nothing.
    QTest::mouseClick(list.TlBtnRemove, Qt::LeftButton);
    QCOMPARE(list.Identifiers(), std::string("a\r\nb\r\nc"));
    // Row 1 is "b", so removing it leaves a and c.
    list.LstBxPersons->setCurrentRow(1);
    QTest::mouseClick(list.TlBtnRemove, Qt::LeftButton);
    QCOMPARE(list.Identifiers(), std::string("a\r\nc"));
}

void PersonListUiTest::AddThroughPicker()
{
    TStorage s;
    s.Card("kid", [](TPersonRecord &c) { c.Name = "Ребёнок"; });
    TFrmPersonList list;
    list.SetStoragePath(s.Path());
    // PickPerson is what the add button opens to choose a card.
    list.SetPicker(PickPerson);
    list.SetIdentifiers("first");
    list.show();

    // The answer is queued before the click, because the picker opens and closes inside the click.
    AnswerPicker("kid", &TFrmViewer::BtnSelect);
    QTest::mouseClick(list.TlBtnAdd, Qt::LeftButton);
    QCOMPARE(list.Identifiers(), std::string("first\r\nkid"));
    QCOMPARE(Texts(list).last(), QStringLiteral("Ребёнок"));
    // The new entry becomes the current row and is selected.
    QCOMPARE(list.LstBxPersons->currentRow(), 1);
    QVERIFY(list.LstBxPersons->item(1)->isSelected());

    // Nobody, and a cancelled picker, add nothing.
    AnswerPicker("kid", &TFrmViewer::BtnNotSelect);
    QTest::mouseClick(list.TlBtnAdd, Qt::LeftButton);
    AnswerPicker("kid", &TFrmViewer::BtnCancel);
    QTest::mouseClick(list.TlBtnAdd, Qt::LeftButton);
    // An empty identifier adds nothing, even with the select button.
    AnswerPicker("", &TFrmViewer::BtnSelect);
    QTest::mouseClick(list.TlBtnAdd, Qt::LeftButton);
    QCOMPARE(list.Identifiers(), std::string("first\r\nkid"));

    // The same card may be added twice.
    AnswerPicker("kid", &TFrmViewer::BtnSelect);
    QTest::mouseClick(list.TlBtnAdd, Qt::LeftButton);
    QCOMPARE(list.Identifiers(), std::string("first\r\nkid\r\nkid"));
}

QTEST_MAIN(PersonListUiTest)
#include "PersonListUiTest.moc"
