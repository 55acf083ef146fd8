/*
 * Drives the main viewer window through Qt Test: its card list, preview dock, search field, picker
 * mode, card removal, storage checks, menus and saved layout. Helpers write cards and options.ini
 * into a per-test TTestFolder, click rows and headers at their on-screen positions, and read the
 * list back by identifier. TDialogLog answers every message box from recorded settings, and
 * OnModal reaches a modal window once its event loop runs. Most tests point options.ini at the
 * test storage with UseStorage before making the window, which then lists that storage. A main of
 * its own builds TApplication instead of using QTEST_MAIN.
 */
#include "ui/Application.h"
#include "list/CardList.h"
#include "ui/Dialogs.h"
#include "app/ViewerFrm.h"
#include "common/EditorFixture.h"
#include "common/TestFolder.h"
#include "editor/CardFrm.h"
#include "frames/frmshowcard.h"
#include "store/CardStore.h"
#include "store/CodePage.h"
#include "store/Options.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAbstractItemModelTester>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Only the card fields the list tests vary; the rest keep TPersonRecord's own defaults.
struct TCard {
    std::string Identifier;
    std::string Surname;
    std::string Name = {};
    // Day.month.year with 00 for an unknown part; 00.00.0000 leaves the whole date unknown.
    std::string Birthday = "00.00.0000";
    int Sex = 0;
};

// MakeCard makes the card folder before SavePerson writes the record into the test storage.
void WriteCard(const TTestFolder &folder, const TCard &card)
{
    folder.MakeCard(card.Identifier);
    TPersonRecord record;
    record.Identifier = card.Identifier;
    record.Surname = card.Surname;
    record.Name = card.Name;
    record.Birthday = card.Birthday;
    record.Sex = card.Sex;
    SavePerson(folder.Storage(), record);
}

// The options folder is created first, as the test folder may not have it yet. The content is
// written byte for byte.
void WriteOptions(const TTestFolder &folder, const std::string &content)
{
    fs::create_directories(folder.OptionsFolder());
    TTestFolder::WriteBytes(folder.OptionsFolder() + "options.ini", content);
}

// options.ini pointing at the test folder's storage.
void UseStorage(const TTestFolder &folder)
{
    // CRLF line ends, as in every options.ini these tests write.
    WriteOptions(folder, "[Storage]\r\nPath=" + folder.Storage() + "\r\n");
}

std::string OptionsFile(const TTestFolder &folder)
{
    return TTestFolder::ReadBytes(folder.OptionsFolder() + "options.ini");
}

// Shows the window, its card list checked as a model on every change.
void ShowWindow(TFrmViewer &window)
{
    // Attached once per window: a second ShowWindow on the same window finds the tester already
    // among its children. Parented to the window, it goes with it. In QtTest mode, any model rule
    // broken by a change to the list fails the test.
    if (!window.findChild<QAbstractItemModelTester *>())
        new QAbstractItemModelTester(window.LstVwModel, QAbstractItemModelTester::FailureReportingMode::QtTest, &window);
    // qWaitForWindowExposed waits until the window is on screen, so row rectangles and click
    // positions are valid afterwards.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

QPoint RowCentre(const TFrmViewer &window, int row)
{
    // The centre of the row's cell in column 1, in viewport coordinates, which is what a click on
    // the viewport expects.
    return window.LstVw->visualRect(window.LstVwModel->index(row, 1)).center();
}

void ClickRow(TFrmViewer &window, int row)
{
    QTest::mouseClick(window.LstVw->viewport(), Qt::LeftButton, {}, RowCentre(window, row));
}

// A click below the last row.
void ClickEmptyPart(TFrmViewer &window)
{
    const QRect area = window.LstVw->viewport()->rect();
    // Three pixels above the viewport's bottom edge, which stays below the last row as long as the
    // rows do not fill the viewport.
    QTest::mouseClick(window.LstVw->viewport(), Qt::LeftButton, {}, QPoint(area.center().x(), area.bottom() - 3));
}

void ClickHeader(TFrmViewer &window, int column)
{
    QHeaderView *header = window.LstVw->header();
    // sectionViewportPosition allows for scrolling and moved sections, so x is the middle of that
    // column in the header's viewport.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

int RowOf(const TFrmViewer &window, const std::string &identifier)
{
    for (int row = 0; row < window.RowCount(); ++row)
        if (window.RowIdentifier(row) == identifier)
            return row;
    // -1 when the identifier is not among the rows now shown, for example after a search or a
    // removal.
    return -1;
}

QStringList ColumnTexts(const TFrmViewer &window, int column)
{
    QStringList texts;
    for (int row = 0; row < window.RowCount(); ++row)
        texts << window.LstVwModel->index(row, column).data().toString();
    return texts;
}

QStringList Identifiers(const TFrmViewer &window)
{
    QStringList identifiers;
    for (int row = 0; row < window.RowCount(); ++row)
        identifiers << QString::fromStdString(window.RowIdentifier(row));
    return identifiers;
}

// A storage of a few hundred cards, most of them alike, and a few that the
// search must tell apart.
void WriteSearchCards(const TTestFolder &folder)
{
    // 300 fillers alternate on i. Odd i gives a male Смирнов Иван, even i a female Кузнецова
    // Ольга, born in 1600 + i. So filler299 is the one Иван born in 1899, and no other filler has
    // that year.
    for (int i = 0; i < 300; ++i) {
        TPersonRecord record;
        record.Identifier = "filler" + std::to_string(i);
        record.Surname = i % 2 ? "Смирнов" : "Кузнецова";
        record.Name = i % 2 ? "Иван" : "Ольга";
        record.Birthday = "00.00." + std::to_string(1600 + i);
        record.Sex = i % 2 ? 1 : 2;
        folder.MakeCard(record.Identifier);
        SavePerson(folder.Storage(), record);
    }
    struct TNamed {
        const char *Identifier, *Surname, *Name, *Patronymic, *Birthday;
    };
    // Five named cards that differ from the fillers and from one another in ё and е, word starts
    // after a hyphen, name variants after commas, patronymics and dates. With the fillers they
    // make 305 cards, and none of them has Sex set.
    for (const TNamed &card : std::initializer_list<TNamed>{
             {"petr1", "Сидоров", "Пётр", "Семёнович", "12.09.1901"},
             {"petr2", "Петров", "Петр", "Иванович", "00.00.0000"},
             {"maria", "Семёнова", "Мария,Маша,Марья,Мариша", "Петровна", "00.09.1901"},
             {"anna", "Семенова", "Анна", "", "00.00.0000"},
             {"victoria", "Saxe-Coburg and Gotha", "Victoria,Alexandrina", "", "24.05.1819"}}) {
        TPersonRecord record;
        record.Identifier = card.Identifier;
        record.Surname = card.Surname;
        record.Name = card.Name;
        record.Patronymic = card.Patronymic;
        record.Birthday = card.Birthday;
        folder.MakeCard(record.Identifier);
        SavePerson(folder.Storage(), record);
    }
}

QStringList SortedIdentifiers(const TFrmViewer &window)
{
    QStringList identifiers;
    for (int row = 0; row < window.RowCount(); ++row)
        identifiers << QString::fromStdString(window.RowIdentifier(row));
    // Sorted, so the comparison does not depend on how the list happens to be sorted.
    identifiers.sort();
    return identifiers;
}

// Types into the search field as a user does and waits for the list to follow.
void Search(TFrmViewer &window, const QString &text)
{
    // Focus and select all, so typed text replaces the old search; an empty text becomes a
    // Backspace over the selection.
    window.EdtSearch->setFocus();
    window.EdtSearch->selectAll();
    if (text.isEmpty())
        QTest::keyClick(window.EdtSearch, Qt::Key_Backspace);
    else
        TypeText(window.EdtSearch, text);
    // The list follows the search only when TmrSearch fires. The typing must have started it,
    // since unchanged text would not, and QTRY_VERIFY waits until it has fired before any row is
    // read.
    QVERIFY(window.TmrSearch->isActive());
    QTRY_VERIFY(!window.TmrSearch->isActive());
}

// Answers every message box and records what it showed.
struct TDialogLog {
    QList<TDialogRequest> Requests;
    bool AnswerYes = false;
    QList<int> Choices;  // the answers to the choices, in turn; -1 when none is left
    QString ChosenPath;
    TDialogLog()
    {
        // Every dialog request goes to this handler while the log lives, and the destructor
        // removes it. The handler captures this, so the log must outlive every dialog shown while
        // it is set.
        SetDialogHandler([this](const TDialogRequest &request) {
            Requests << request;
            TDialogAnswer answer;
            answer.Yes = AnswerYes;
            // Each choice request takes the next queued answer; once the queue is empty it gets
            // -1, the answer for a closed box.
            if (request.Kind == TDialogKind::Choice)
                answer.Choice = Choices.isEmpty() ? -1 : Choices.takeFirst();
            // Folder requests get ChosenPath, which may be empty.
            if (request.Kind == TDialogKind::Folder)
                answer.Path = ChosenPath;
            return answer;
        });
    }
    // Passing an empty handler ends the recording.
    ~TDialogLog() { SetDialogHandler({}); }
};

// "MyFamily" beside the test program. Made for one window's creation and
// removed at once: other test programs live in the same folder.
class TFamilyBesideProgram {
public:
    // It throws instead of taking over a folder it did not make, so the destructor never removes
    // someone else's MyFamily. created_ is set only after both folders exist.
    TFamilyBesideProgram() : path_(ExecutableFolder() + "MyFamily")
    {
        if (fs::exists(path_))
            throw std::runtime_error("a MyFamily folder is left beside the test program: " + path_);
        fs::create_directory(path_);
        // One card folder inside, so a window that opens this storage lists exactly one row.
        fs::create_directory(path_ + "/card");
        created_ = true;
    }
    ~TFamilyBesideProgram()
    {
        if (created_)
            fs::remove_all(path_);
    }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
    bool created_ = false;
};

// Receives the URLs the program hands to the desktop.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    // Registered by name with QDesktopServices::setUrlHandler, hence a slot.
    void Open(const QUrl &url) { Urls << url; }
};

// Runs check on the modal window that is about to open, once it is shown.
void OnModal(std::function<void(QWidget *)> check)
{
    // At zero delay, check runs once the modal window's own loop is running. If nothing is modal
    // yet, one retry 10 ms later passes on whatever is modal then, possibly null, so every check
    // must allow for null.
    QTimer::singleShot(0, [check] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            QTimer::singleShot(10, [check] { check(QApplication::activeModalWidget()); });
            return;
        }
        check(modal);
    });
}

} // namespace

class TFrmViewerUiTest : public QObject {
    Q_OBJECT
private slots:
    // Row 1 falls back to the default folder in the options folder. Row 2 uses MyFamily beside the
    // program when there is no options.ini. Row 3: a Path present but empty wins over a MyFamily
    // beside the program.
    void startUp_data()
    {
        QTest::addColumn<bool>("familyBesideProgram");
        QTest::addColumn<QByteArray>("optionsIni");  // empty: no options.ini
        QTest::addColumn<bool>("expectFamilyBesideProgram");
        QTest::newRow("no options, no MyFamily") << false << QByteArray() << false;
        QTest::newRow("MyFamily beside the program") << true << QByteArray() << true;
        QTest::newRow("Path present but empty") << true << QByteArray("[Storage]\r\nPath=\r\n") << false;
    }

    void startUp()
    {
        QFETCH(bool, familyBesideProgram);
        QFETCH(QByteArray, optionsIni);
        QFETCH(bool, expectFamilyBesideProgram);
        TTestFolder folder;
        if (!optionsIni.isEmpty())
            WriteOptions(folder, optionsIni.toStdString());
        // Leftovers of an earlier window must not survive creation.
        Options.AutoRename = true;
        Options.Template = "%N";

        // The beside-program folder exists only while the window is being made and is removed
        // before any check. The row count therefore shows the list was read during creation.
        std::optional<TFamilyBesideProgram> family;
        if (familyBesideProgram)
            family.emplace();
        const std::string besideProgram = ExecutableFolder() + "MyFamily";
        auto window = std::make_unique<TFrmViewer>();
        family.reset();

        const std::string defaultStorage = folder.OptionsFolder() + "MyFamily";
        // Whichever storage the window chose, the checks then confirm that the default folder was
        // created only when it was the one used.
        QCOMPARE(window->StoragePath(), expectFamilyBesideProgram ? besideProgram : defaultStorage);
        QCOMPARE(window->RowCount(), expectFamilyBesideProgram ? 1 : 0);
        QCOMPARE(fs::is_directory(defaultStorage), !expectFamilyBesideProgram);
        // Creating the window resets the global Options set above to AutoRename off and the
        // default template.
        QCOMPARE(Options.AutoRename, false);
        QCOMPARE(Options.Template, std::string("%SN %N %P %B %O"));

        // Closing writes options.ini. Path holds the beside-program folder when that was used, and
        // stays empty for the default folder.
        window->close();
        const std::string saved = OptionsFile(folder);
        const std::string expectedPath = expectFamilyBesideProgram ? besideProgram : std::string();
        QVERIFY2(saved.find("Path=" + expectedPath + "\r\n") != std::string::npos, saved.c_str());
    }

    // Every direct subfolder of the storage becomes a row, even a hidden one or one with no person
    // file. Loose files in the storage and folders nested inside a card do not.
    void onlyFoldersDirectlyInsideTheStorageBecomeRows()
    {
        TTestFolder folder;
        WriteCard(folder, {"a", "Иванов", "Иван", "00.00.1950", 1});
        fs::create_directories(folder.Storage() + "/a/documents/inner");
        TTestFolder::WriteBytes(folder.Storage() + "/a/documents/letter.txt", "x");
        TTestFolder::WriteBytes(folder.Storage() + "/notes.txt", "not a card");
        folder.MakeCard(".hidden");
        folder.MakeCard("no person file");
        UseStorage(folder);

        TFrmViewer window;
        QStringList identifiers = Identifiers(window);
        identifiers.sort();
        QCOMPARE(identifiers, QStringList({QStringLiteral(".hidden"), QStringLiteral("a"), QStringLiteral("no person file")}));
        // A folder with no person data shows empty texts in every column except the display
        // column's no-name caption and the unknown sex.
        const int blank = RowOf(window, "no person file");
        for (int column = 0; column < CardListColumnCount; ++column)
            QCOMPARE(window.LstVwModel->index(blank, column).data().toString(),
                     column == ColumnSex       ? QStringLiteral("Неизвестно")
                     : column == ColumnDisplay ? QStringLiteral("(без имени)")
                                               : QString());
        const int a = RowOf(window, "a");
        // The display column joins surname, name, and a date whose year alone is known, written
        // out with the word for year.
        QCOMPARE(window.LstVwModel->index(a, ColumnDisplay).data().toString(),
                 QStringLiteral("Иванов Иван 1950 год"));
        QCOMPARE(window.LstVwModel->index(a, ColumnSex).data().toString(), QStringLiteral("Мужской"));
    }

    // A person.ini that is a directory cannot be read, yet its row is still listed with the
    // no-name caption, and the other cards are read normally. One error naming the file comes
    // after the whole list is loaded, not one per card.
    void unreadableCardIsListedBlankAndReportedOnceAfterTheLoad()
    {
        TTestFolder folder;
        WriteCard(folder, {"first", "Иванов"});
        folder.MakeCard("broken");
        fs::create_directory(folder.Storage() + "/broken/person.ini");  // cannot be read as a file
        WriteCard(folder, {"last", "Петров"});
        UseStorage(folder);
        // Installed before the window, so the error shown while it loads is recorded and not
        // displayed.
        TDialogLog dialogs;

        TFrmViewer window;
        QCOMPARE(window.RowCount(), 3);
        QCOMPARE(window.LstVwModel->index(RowOf(window, "first"), ColumnSurname).data().toString(),
                 QStringLiteral("Иванов"));
        QCOMPARE(window.LstVwModel->index(RowOf(window, "last"), ColumnSurname).data().toString(),
                 QStringLiteral("Петров"));
        const int broken = RowOf(window, "broken");
        QVERIFY(broken >= 0);
        QCOMPARE(window.LstVwModel->index(broken, ColumnDisplay).data().toString(), QStringLiteral("(без имени)"));
        QCOMPARE(dialogs.Requests.size(), 1);
        QCOMPARE(dialogs.Requests[0].Kind, TDialogKind::Error);
        QCOMPARE(dialogs.Requests[0].Title, QStringLiteral("Фамильное древо"));
        QVERIFY2(dialogs.Requests[0].Text.contains(QStringLiteral("broken/person.ini")),
                 qPrintable(dialogs.Requests[0].Text));
    }

    void headerClickRereadsTheCardsAndSortsAscending()
    {
        TTestFolder folder;
        WriteCard(folder, {"1", "Петров"});
        WriteCard(folder, {"2", "Иванов"});
        WriteCard(folder, {"3", "Сидоров"});
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        QHeaderView *header = window.LstVw->header();
        // The header shows no sort indicator until a column is clicked.
        QCOMPARE(header->sortIndicatorSection(), -1);

        // Card 1 is selected before sorting, to show that the selection follows the card and not
        // the row number.
        ClickRow(window, RowOf(window, "1"));
        ClickHeader(window, ColumnSurname);
        QCOMPARE(ColumnTexts(window, ColumnSurname), QStringList({QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("Сидоров")}));
        QCOMPARE(header->sortIndicatorSection(), int(ColumnSurname));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // The selection moves with its row.
        QCOMPARE(window.RowIdentifier(window.SelectedRow()), std::string("1"));

        // The cards are read again at each click; a second click never reverses.
        WriteCard(folder, {"3", "Алексеев"});
        // Card 3's new surname puts it first. Card 1, still selected, moves to the last of the
        // three rows.
        ClickHeader(window, ColumnSurname);
        QCOMPARE(ColumnTexts(window, ColumnSurname), QStringList({QStringLiteral("Алексеев"), QStringLiteral("Иванов"), QStringLiteral("Петров")}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(window.RowIdentifier(window.SelectedRow()), std::string("1"));
    }

    void headerClickOnADateColumnSortsByTheDatesOnDisk()
    {
        TTestFolder folder;
        // In the expected order: the unknown date a comes first, then the year alone b, the month
        // and year c, the full date in that month d, and the later year e.
        const std::vector<std::pair<std::string, std::string>> cards{
            {"e", "01.01.1951"}, {"c", "00.03.1950"}, {"a", "00.00.0000"}, {"d", "12.03.1950"}, {"b", "00.00.1950"}};
        for (const auto &[identifier, birthday] : cards)
            WriteCard(folder, {identifier, "Кто-то", "", birthday});
        UseStorage(folder);
        TFrmViewer window;
        // LstVwColumnClick is called directly, so the window need not be shown for the sort.
        window.LstVwColumnClick(ColumnBirthday);
        QCOMPARE(Identifiers(window), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}));

        // Nothing but a header click sorts: a changed card stays where it is
        // until the next click reads it.
        WriteCard(folder, {"a", "Кто-то", "", "01.01.2000"});
        QCOMPARE(Identifiers(window), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}));
        // Card a's new date in 2000 moves it last once this click reads it.
        window.LstVwColumnClick(ColumnBirthday);
        QCOMPARE(Identifiers(window), QStringList({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("a")}));
    }

    // Selecting writes the card into the preview and the dock's title. A click below the rows
    // clears the selection, yet SelectedId and the preview keep the last card while the edit
    // command is disabled.
    void selectingShowsThePreviewAndDeselectingKeepsIt()
    {
        TTestFolder folder;
        WriteCard(folder, {"a", "Иванов", "Иван", "00.03.1950"});
        WriteCard(folder, {"b", "Петров", "Пётр"});
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        QVERIFY(window.SelectedId().empty());

        ClickRow(window, RowOf(window, "a"));
        QCOMPARE(window.SelectedId(), std::string("a"));
        QCOMPARE(window.FrmCrdShw->StoragePath(), folder.Storage());
        // The storage the preview reads from is the test storage, and 00.03.1950 is written as the
        // month's name and the year.
        QCOMPARE(window.FrmCrdShw->Mm->toPlainText(), QStringLiteral("Иванов Иван\nДата рождения: Март 1950 года\n"));
        QCOMPARE(window.DckCrdShw->windowTitle(), QStringLiteral("Иванов Иван Март 1950 года"));

        ClickEmptyPart(window);
        QCOMPARE(window.SelectedRow(), -1);
        QCOMPARE(window.SelectedId(), std::string("a"));
        QCOMPARE(window.FrmCrdShw->Caption(), QStringLiteral("Иванов Иван Март 1950 года"));
        QVERIFY(!window.ActnCardEdit->isEnabled());

        ClickRow(window, RowOf(window, "b"));
        QCOMPARE(window.SelectedId(), std::string("b"));
        QCOMPARE(window.DckCrdShw->windowTitle(), QStringLiteral("Петров Пётр"));
    }

    void selectingAnUnreadableCardReportsItAndLeavesTheCommandsToRemoveIt()
    {
        TTestFolder folder;
        folder.MakeCard("broken");
        fs::create_directory(folder.Storage() + "/broken/person.ini");  // cannot be read as a file
        UseStorage(folder);
        TDialogLog dialogs;
        TFrmViewer window;
        ShowWindow(window);
        // Cleared after the window's load, which already reported the unreadable card once, so
        // only the error from selecting it is counted.
        dialogs.Requests.clear();

        // The preview cannot read the card: its error is shown, and the
        // commands follow the selection all the same.
        ClickRow(window, RowOf(window, "broken"));
        QCOMPARE(dialogs.Requests.size(), 1);
        QVERIFY(dialogs.Requests[0].Text.contains(QStringLiteral("broken/person.ini")));
        QCOMPARE(window.SelectedId(), std::string("broken"));
        QVERIFY(window.ActnCardRemove->isEnabled());
        QVERIFY(window.ActnTreeParents->isEnabled());

        // Answering yes lets Delete remove even a card that cannot be read, both its folder and
        // its row.
        dialogs.AnswerYes = true;
        QTest::keyClick(window.LstVw, Qt::Key_Delete);
        QCOMPARE(window.RowCount(), 0);
        QVERIFY(!fs::exists(folder.Storage() + "/broken"));
    }

    // Floating makes the dock a window of its own, titled with the selected card; docking it again
    // puts it back in the right area where it started.
    void previewFloatsWithTheCardAsTitleAndDocksAgain()
    {
        TTestFolder folder;
        WriteCard(folder, {"a", "Иванов", "Иван"});
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        QCOMPARE(window.dockWidgetArea(window.DckCrdShw), Qt::RightDockWidgetArea);
        ClickRow(window, 0);
        window.DckCrdShw->setFloating(true);
        QVERIFY(window.DckCrdShw->isWindow());
        QCOMPARE(window.DckCrdShw->windowTitle(), QStringLiteral("Иванов Иван"));
        window.DckCrdShw->setFloating(false);
        QCOMPARE(window.dockWidgetArea(window.DckCrdShw), Qt::RightDockWidgetArea);
    }

    // ending is the object name of the picker's button to click, or "close" or "double click".
    // expectedIdentifier is what PickPerson leaves in identifier, and even after Cancel or close
    // it must be empty, replacing its "left over" start.
    void picker_data()
    {
        QTest::addColumn<QString>("selectRow");   // identifier of the row clicked first, or empty
        QTest::addColumn<bool>("clickEmptyPart");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("expectedResult");
        QTest::addColumn<QString>("expectedIdentifier");
        QTest::newRow("select a row") << "b" << false << "BtnSelect" << true << "b";
        // Select with no row ever selected succeeds and returns an empty identifier.
        QTest::newRow("select with no row ever selected") << "" << false << "BtnSelect" << true << "";
        // A selection cleared by a click below the rows still picks b, since SelectedId keeps the
        // last card.
        QTest::newRow("select after deselecting") << "b" << true << "BtnSelect" << true << "b";
        QTest::newRow("choose nobody") << "b" << false << "BtnNotSelect" << true << "";
        QTest::newRow("cancel") << "b" << false << "BtnCancel" << false << "";
        QTest::newRow("close the window") << "b" << false << "close" << false << "";
        QTest::newRow("double click a row") << "a" << false << "double click" << true << "a";
    }

    void picker()
    {
        QFETCH(QString, selectRow);
        QFETCH(bool, clickEmptyPart);
        QFETCH(QString, ending);
        QFETCH(bool, expectedResult);
        QFETCH(QString, expectedIdentifier);
        TTestFolder folder;
        WriteCard(folder, {"a", "Иванов"});
        WriteCard(folder, {"b", "Петров"});
        UseStorage(folder);
        // A normal window; PickPerson opens a second TFrmViewer over it as the modal picker.
        TFrmViewer owner;

        bool checked = false;
        OnModal([&](QWidget *modal) {
            auto *picker = qobject_cast<TFrmViewer *>(modal);
            // With null or another modal window, checked stays false and the test fails after
            // PickPerson.
            if (!picker)
                return;
            const bool pickerShape = picker->windowTitle() == QStringLiteral("Выберите человека в списке")
                                     && picker->PickerMode() && picker->PnlBtns->isVisible()
                                     && !picker->TlBr->isVisible() && !picker->menuBar()->isVisible()
                                     && picker->RowCount() == 2;
            // Closing the picker writes options.ini again.
            fs::remove(folder.OptionsFolder() + "options.ini");
            if (!selectRow.isEmpty())
                ClickRow(*picker, RowOf(*picker, selectRow.toStdString()));
            if (clickEmptyPart)
                ClickEmptyPart(*picker);
            checked = pickerShape;
            // For the button rows, findChild looks the button up by the object name that ending
            // holds.
            if (ending == QLatin1String("close"))
                picker->close();
            else if (ending == QLatin1String("double click"))
                QTest::mouseDClick(picker->LstVw->viewport(), Qt::LeftButton, {},
                                   RowCentre(*picker, RowOf(*picker, selectRow.toStdString())));
            else
                QTest::mouseClick(picker->findChild<QPushButton *>(ending), Qt::LeftButton);
        });
        // Set to a non-empty value so the check shows that PickPerson overwrites it on every path.
        std::string identifier = "left over";
        const bool result = PickPerson(&owner, identifier);
        QVERIFY(checked);
        QCOMPARE(result, expectedResult);
        QCOMPARE(QString::fromStdString(identifier), expectedIdentifier);
        // The options file deleted inside the picker must exist again after it closed, still with
        // the test storage's Path.
        QVERIFY(OptionsFile(folder).find("Path=" + folder.Storage()) != std::string::npos);
        // Once PickPerson returns, no modal window may be left.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void removeCard_data()
    {
        QTest::addColumn<bool>("answerYes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    // A mother of two, her husband, and a stranger: Del asks naming her, her
    // folder goes to the trash whole, and no card names her afterwards.
    void removeCard()
    {
        QFETCH(bool, answerYes);
        TTestFolder folder;
        const std::string storage = folder.Storage();
        // Cards are written as raw person.ini text converted to CP1251. Spouses and children are
        // numbered keys in their own sections.
        auto write = [&](const std::string &id, const char *ini) { folder.MakeCard(id, Utf8ToCp1251(ini).c_str()); };
        write("mum", "[Main]\r\nSurname=Петрова\r\nName=\"Анна Мария\"\r\nSex=2\r\n[Spouses]\r\nSpouse0=dad\r\n"
                     "[Children]\r\nChild0=kid1\r\nChild1=kid2\r\n");
        write("dad", "[Main]\r\nSurname=Петров\r\nSex=1\r\n[Spouses]\r\nSpouse0=mum\r\n"
                     "[Children]\r\nChild0=kid1\r\nChild1=kid2\r\n");
        write("kid1", "[Main]\r\nName=Первый\r\nFather=dad\r\nMother=mum\r\n");
        write("kid2", "[Main]\r\nName=Вторая\r\nFather=dad\r\nMother=mum\r\n");
        write("stranger", "[Main]\r\nName=Чужой\r\n");
        fs::create_directories(storage + "/mum/documents");
        TTestFolder::WriteBytes(storage + "/mum/documents/letter.txt", "x");
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        // Clicking kid1 and then mum leaves mum selected. kid1's file is read before the removal,
        // to show that answering no leaves it untouched.
        ClickRow(window, RowOf(window, "kid1"));
        ClickRow(window, RowOf(window, "mum"));
        // Installed after the window loaded, so only the removal's dialogs are counted.
        TDialogLog dialogs;
        dialogs.AnswerYes = answerYes;
        const std::string kidBefore = TTestFolder::ReadBytes(storage + "/kid1/person.ini");

        QTest::keyClick(window.LstVw, Qt::Key_Delete);
        QCOMPARE(dialogs.Requests.size(), 1);
        QCOMPARE(dialogs.Requests[0].Kind, TDialogKind::Question);
        QCOMPARE(dialogs.Requests[0].Title, QStringLiteral("Фамильное древо"));
        QCOMPARE(dialogs.Requests[0].Text, QStringLiteral("Убрать карточку «Петрова Анна Мария» из картотеки?"));
        QCOMPARE(fs::exists(storage + "/mum"), !answerYes);
        QCOMPARE(RowOf(window, "mum") >= 0, !answerYes);
        // Five cards, and four after a yes.
        QCOMPARE(window.RowCount(), answerYes ? 4 : 5);
        if (!answerYes) {
            QCOMPARE(TTestFolder::ReadBytes(storage + "/kid1/person.ini"), kidBefore);
            QCOMPARE(window.FrmCrdShw->Caption(), QStringLiteral("Петрова Анна Мария"));
            return;
        }
        // Restorable: the folder is in the trash with everything in it.
        const std::string trash = folder.Path() + "/data/Trash";
        QCOMPARE(TTestFolder::ReadBytes(trash + "/files/mum/documents/letter.txt"), std::string("x"));
        QVERIFY(fs::exists(trash + "/info/mum.trashinfo"));
        // Every card that named mum as mother, father, spouse or child is rewritten without her.
        for (const std::string id : {"kid1", "kid2", "dad", "stranger"}) {
            const TPersonRecord card = LoadPerson(id, storage);
            QVERIFY2(card.Mother.empty() && card.Father != "mum" && card.Spouses.find("mum") == std::string::npos
                         && card.Children.find("mum") == std::string::npos,
                     id.c_str());
        }
        QCOMPARE(LoadPerson("kid1", storage).Father, std::string("dad"));
        // dad keeps both children, stored as CRLF-ended identifiers in their order on the card.
        QCOMPARE(LoadPerson("dad", storage).Children, std::string("kid1\r\nkid2\r\n"));
        // The preview no longer shows the removed card.
        QCOMPARE(window.SelectedId(), std::string());
        QCOMPARE(window.FrmCrdShw->Caption(), QString());
    }

    void removeCardWithoutTrashAsksAgain_data()
    {
        QTest::addColumn<bool>("secondYes");
        QTest::newRow("delete for good") << true;
        QTest::newRow("keep") << false;
    }

    // A file where the trash folder belongs makes the move to the trash fail, so a second question
    // follows. The handler answers yes to the first question. It answers yes to the second only
    // when secondYes is set and the request is the warning about deleting «Анна» for good.
    void removeCardWithoutTrashAsksAgain()
    {
        QFETCH(bool, secondYes);
        TTestFolder folder;
        folder.MakeCard("mum", Utf8ToCp1251("[Main]\r\nName=Анна\r\nSex=2\r\n[Children]\r\nChild0=kid\r\n").c_str());
        folder.MakeCard("kid", "[Main]\r\nMother=mum\r\n");
        // No trash can be made: a file stands where it should be.
        TTestFolder::WriteBytes(folder.Path() + "/data/Trash", "");
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        ClickRow(window, RowOf(window, "mum"));
        int asked = 0;
        SetDialogHandler([&](const TDialogRequest &request) {
            TDialogAnswer answer;
            // ++asked counts every request, and the first one always gets yes.
            answer.Yes = ++asked == 1 || secondYes;
            if (asked == 2) {
                answer.Yes = secondYes && request.Kind == TDialogKind::WarningQuestion
                             && request.Text.contains(QStringLiteral("будет удалена навсегда"))
                             && request.Text.contains(QStringLiteral("«Анна»"));
            }
            return answer;
        });
        window.ActnCardRemove->trigger();
        // Dropped at once, because the handler captures locals of this test.
        SetDialogHandler({});
        QCOMPARE(asked, 2);
        QCOMPARE(fs::exists(folder.Storage() + "/mum"), !secondYes);
        // Deleting for good also clears kid's Mother; keeping the card leaves it.
        QCOMPARE(LoadPerson("kid", folder.Storage()).Mother, std::string(secondYes ? "" : "mum"));
        QCOMPARE(RowOf(window, "mum") >= 0, !secondYes);
    }

    // A card that cannot be read may name the removed one: it is reported by name.
    void removeCardReportsCardsLeftNamingIt()
    {
        TTestFolder folder;
        folder.MakeCard("mum", Utf8ToCp1251("[Main]\r\nName=Анна\r\n").c_str());
        // create_directories makes person.ini a folder inside broken, so that card cannot be read.
        fs::create_directories(folder.Storage() + "/broken/person.ini");
        UseStorage(folder);
        TDialogLog dialogs;
        dialogs.AnswerYes = true;
        TFrmViewer window;
        ShowWindow(window);
        // Cleared after the load's own error. The two requests counted are the removal question
        // and the error naming broken.
        dialogs.Requests.clear();
        ClickRow(window, RowOf(window, "mum"));
        window.ActnCardRemove->trigger();
        QCOMPARE(dialogs.Requests.size(), 2);
        QCOMPARE(dialogs.Requests[1].Kind, TDialogKind::Error);
        QVERIFY2(dialogs.Requests[1].Text.contains(QStringLiteral("broken")), qPrintable(dialogs.Requests[1].Text));
        QVERIFY(!fs::exists(folder.Storage() + "/mum"));
    }

    // Removing in a picker removes the row from the main window too.
    void removeInPickerLeavesEveryWindow()
    {
        TTestFolder folder;
        WriteCard(folder, {"a", "Иванов"});
        WriteCard(folder, {"b", "Петров"});
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        ClickRow(window, RowOf(window, "b"));
        // The picker is a child of the main window, in picker mode, over the same storage. After
        // the removal both lists drop b, and the main preview, which showed b, is emptied.
        TFrmViewer picker(&window);
        picker.SetPickerMode(true);
        ShowWindow(picker);
        ClickRow(picker, RowOf(picker, "b"));
        TDialogLog dialogs;
        dialogs.AnswerYes = true;
        picker.ActnCardRemove->trigger();
        QCOMPARE(Identifiers(picker), QStringList{QStringLiteral("a")});
        QCOMPARE(Identifiers(window), QStringList{QStringLiteral("a")});
        QCOMPARE(window.FrmCrdShw->Caption(), QString());
    }

    // choice is the answer index, and usable is what CheckStorageFolder must return. 0 creates the
    // folder and 1 opens the chooser, while 2 and -1 leave the storage unusable.
    void missingStorageFolderIsSaid_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("usable");
        QTest::newRow("create it") << 0 << true;
        QTest::newRow("choose another") << 1 << true;
        QTest::newRow("cancel") << 2 << false;
        QTest::newRow("box closed") << -1 << false;
    }

    // A storage folder on a disk that is not plugged in: not made silently in
    // its place, but said, with what can be done.
    void missingStorageFolderIsSaid()
    {
        QFETCH(int, choice);
        QFETCH(bool, usable);
        TTestFolder folder;
        const std::string gone = folder.Path() + "/usb/Семья";
        WriteOptions(folder, "[Storage]\r\nPath=" + gone + "\r\n");
        const std::string other = folder.Path() + "/other";
        fs::create_directories(other + "/card");
        // The window is made with the missing path and must not create it.
        TFrmViewer window;
        QVERIFY(!fs::exists(gone));
        TDialogLog dialogs;
        dialogs.Choices = {choice};
        dialogs.ChosenPath = QString::fromStdString(other);

        QCOMPARE(window.CheckStorageFolder(), usable);
        QCOMPARE(dialogs.Requests[0].Kind, TDialogKind::Choice);
        QVERIFY(dialogs.Requests[0].Text.contains(QString::fromStdString(gone)));
        QCOMPARE(dialogs.Requests[0].Choices, (QStringList{QStringLiteral("Создать её"), QStringLiteral("Выбрать другую..."),
                                                           QStringLiteral("Отмена")}));
        // Only choice 0 makes the folder. Choice 1 switches to other, with its one card, and saves
        // that path; otherwise the window keeps the missing path and lists nothing.
        QCOMPARE(fs::is_directory(gone), choice == 0);
        QCOMPARE(window.StoragePath(), choice == 1 ? other : gone);
        QCOMPARE(window.RowCount(), choice == 1 ? 1 : 0);
        if (choice == 1) {
            TOptions saved;
            LoadOptions(saved);
            QCOMPARE(saved.Path, other);
        }
    }

    // "Добавить карточку" with the storage folder gone asks instead of doing nothing.
    void addCardWithoutStorageFolderAsks()
    {
        TTestFolder folder;
        UseStorage(folder);
        TFrmViewer window;
        // The storage is removed after the window opened it, so the append command meets a missing
        // folder. Choice 2 declines, and nothing is added.
        fs::remove_all(folder.Storage());
        TDialogLog dialogs;
        dialogs.Choices = {2};
        window.ActnCardAppend->trigger();
        QCOMPARE(dialogs.Requests.size(), 1);
        QCOMPARE(dialogs.Requests[0].Kind, TDialogKind::Choice);
        QCOMPARE(window.RowCount(), 0);
    }

    // The preview shows the selected card as it is after an edit.
    void previewFollowsAnEdit()
    {
        TTestFolder folder;
        WriteCard(folder, {"a", "Иванов"});
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        ClickRow(window, 0);
        QCOMPARE(window.FrmCrdShw->Caption(), QStringLiteral("Иванов"));
        // The timer finds the editor once its modal loop runs, changes the surname and confirms
        // with OK.
        QTimer::singleShot(0, [] {
            if (auto *editor = qobject_cast<TFrmCard *>(QApplication::activeModalWidget())) {
                editor->SetSurname("Петров");
                editor->BtnOK->click();
            }
        });
        window.ActnCardEdit->trigger();
        // Both the card on disk and the preview caption carry the new surname.
        QCOMPARE(LoadPerson("a", folder.Storage()).Surname, std::string("Петров"));
        QCOMPARE(window.FrmCrdShw->Caption(), QStringLiteral("Петров"));
    }

    void deleteKeyRemovesOnlyWithARowSelected()
    {
        TTestFolder folder;
        WriteCard(folder, {"a", "Иванов"});
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        // The list has focus but no row is selected, so the first Delete must ask nothing.
        window.LstVw->setFocus();
        TDialogLog dialogs;
        dialogs.AnswerYes = true;

        QTest::keyClick(window.LstVw, Qt::Key_Delete);
        QCOMPARE(dialogs.Requests.size(), 0);
        ClickRow(window, 0);
        QTest::keyClick(window.LstVw, Qt::Key_Delete);
        QCOMPARE(dialogs.Requests.size(), 1);
        QCOMPARE(window.RowCount(), 0);
        QVERIFY(!fs::exists(folder.Storage() + "/a"));
    }

    void modesAndEnablingRules_data()
    {
        // In picker mode append, edit and import are off. In both modes remove, the two trees and
        // the charts need a selected row, and edit stays off in the picker even then.
        QTest::addColumn<bool>("pickerMode");
        QTest::addColumn<bool>("rowSelected");
        // Enabled state of: append, edit, remove, about, parents, children, options, storage, import.
        QTest::addColumn<QList<bool>>("enabled");
        QTest::newRow("normal, nothing selected")
            << false << false << QList<bool>{true, false, false, true, false, false, true, true, true};
        QTest::newRow("normal, a row selected")
            << false << true << QList<bool>{true, true, true, true, true, true, true, true, true};
        QTest::newRow("picker, nothing selected")
            << true << false << QList<bool>{false, false, false, true, false, false, true, true, false};
        QTest::newRow("picker, a row selected")
            << true << true << QList<bool>{false, false, true, true, true, true, true, true, false};
    }

    void modesAndEnablingRules()
    {
        QFETCH(bool, pickerMode);
        QFETCH(bool, rowSelected);
        QFETCH(QList<bool>, enabled);
        TTestFolder folder;
        WriteCard(folder, {"a", "Иванов"});
        UseStorage(folder);
        TFrmViewer window;
        // The mode is set before the window is shown.
        window.SetPickerMode(pickerMode);
        ShowWindow(window);
        if (rowSelected)
            ClickRow(window, 0);

        const QList<QAction *> actions{window.ActnCardAppend,   window.ActnCardEdit,    window.ActnCardRemove,
                                       window.ActnHelpAbout,    window.ActnTreeParents, window.ActnTreeChildren,
                                       window.ActnTreeOptions,  window.ActnFileShowStorage, window.ActnFileImport};
        for (int i = 0; i < actions.size(); ++i)
            QVERIFY2(actions[i]->isEnabled() == enabled[i], qPrintable(actions[i]->objectName()));

        QCOMPARE(window.PickerMode(), pickerMode);
        QCOMPARE(window.PnlBtns->isVisible(), pickerMode);
        QCOMPARE(window.TlBr->isVisible(), !pickerMode);
        QCOMPARE(window.menuBar()->isVisible(), !pickerMode);
        QCOMPARE(window.miFile->menuAction()->isVisible(), !pickerMode);
        // The charts follow the trees' rule.
        for (QAction *chart : {window.ActnChartAncestors, window.ActnChartDescendants, window.ActnChartHourglass,
                               window.ActnRospis, window.ActnRospisAncestors})
            QCOMPARE(chart->isEnabled(), window.ActnTreeParents->isEnabled());
        // The pop-up menu offers the same commands in both modes (separators included).
        QCOMPARE(window.PppMn->actions().size(), 12);

        // Switching back restores the normal mode's rules at once.
        window.SetPickerMode(false);
        QCOMPARE(window.ActnCardAppend->isEnabled(), true);
        QCOMPARE(window.ActnCardEdit->isEnabled(), rowSelected);
        QVERIFY(window.TlBr->isVisible());
        QVERIFY(!window.PnlBtns->isVisible());
    }

    void commandsMenusAndColumns()
    {
        TTestFolder folder;
        UseStorage(folder);
        TFrmViewer window;
        // The storage folder's name, then the program's.
        QCOMPARE(window.windowTitle(), QStringLiteral("storage — Фамильное древо"));

        // One row per command: its text without the & marker, its tooltip unless Hint is null, its
        // shortcut, and whether it has an icon.
        struct TCommand {
            QAction *Action;
            const char *Caption;
            const char *Hint;
            QKeySequence Shortcut;
            bool HasImage;
        };
        const TCommand commands[] = {
            {window.ActnCardAppend, "Добавить карточку", "Добавить карточку", QKeySequence(QStringLiteral("Ctrl+I")), true},
            {window.ActnCardEdit, "Редактировать карточку", "Редактировать или посмотреть карточку",
             QKeySequence(QStringLiteral("F2")), true},
            {window.ActnCardRemove, "Убрать из картотеки", "Убрать карточку", QKeySequence(QStringLiteral("Del")), true},
            {window.ActnHelpAbout, "О программе...", "О программе", {}, true},
            {window.ActnTreeParents, "Построить дерево предков...", "Построить дерево предков (родительское)", {},
             true},
            {window.ActnTreeChildren, "Построить дерево потомков...", "Построить дерево потомков", {}, true},
            {window.ActnTreeOptions, "Настройки...", nullptr, {}, false},
            {window.ActnFileShowStorage, "Открыть место хранения древа...", "Перейти к папке хранения древа", {},
             true},
            {window.ActnFileImport, "Импорт из GEDCOM...", "Перенести людей и семьи из файла GEDCOM в новое древо", {},
             false},
            {window.ActnFileRestore, "Восстановить из копии...", "Восстановить древо из резервной копии в новую папку",
             {}, false},
        };
        for (const TCommand &command : commands) {
            const QString name = command.Action->objectName();
            QCOMPARE(QString(command.Action->text()).remove(QLatin1Char('&')), QString::fromUtf8(command.Caption));
            if (command.Hint)
                QCOMPARE(command.Action->toolTip(), QString::fromUtf8(command.Hint));
            QCOMPARE(command.Action->shortcut(), command.Shortcut);
            // isNull differs from HasImage exactly when the icon is present as expected.
            QVERIFY2(command.Action->icon().isNull() != command.HasImage, qPrintable(name));
        }

        QStringList menus;
        for (QAction *item : window.menuBar()->actions())
            if (item->isVisible())
                menus << QString(item->text()).remove(QLatin1Char('&'));
        QCOMPARE(menus, QStringList({QStringLiteral("Файл"), QStringLiteral("Карточки"), QStringLiteral("Древо"), QStringLiteral("О программе...")}));
        // Every item of a menu has an Alt letter of its own.
        QList<QList<QAction *>> bars{window.menuBar()->actions(), window.PppMn->actions()};
        for (QMenu *menu : {window.miFile, window.miPerson, window.miTree})
            bars << menu->actions();
        for (const QList<QAction *> &items : bars) {
            QStringList letters;
            for (QAction *item : items) {
                if (item->isSeparator() || !item->isVisible())
                    continue;
                const QString text = item->text();
                // The letter after the first & is the Alt key. It is lowercased so that case alone
                // does not make two letters differ.
                const qsizetype amp = text.indexOf(QLatin1Char('&'));
                QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(text));
                letters << text.mid(amp + 1, 1).toLower();
            }
            // A set as large as the list means no letter repeats in that menu or bar. Separators
            // and hidden items are skipped above.
            QCOMPARE(QSet<QString>(letters.begin(), letters.end()).size(), letters.size());
        }
        // Seven File entries; positions 3 and 5 are not checked against any action.
        QCOMPARE(window.miFile->actions().size(), 7);
        QCOMPARE(window.miFile->actions()[0], window.ActnFileImport);
        QCOMPARE(window.miFile->actions()[1], window.ActnFileExport);
        QCOMPARE(window.miFile->actions()[2], window.ActnFileRestore);
        QCOMPARE(window.miFile->actions()[4], window.ActnFileSite);
        QCOMPARE(window.miFile->actions()[6], window.ActnFileShowStorage);
        // The toolbar's separators are compared with themselves, so the list fixes only their
        // positions; the next line checks that they are separators.
        QCOMPARE(window.TlBr->actions(),
                 QList<QAction *>({window.ActnCardAppend, window.ActnCardEdit, window.TlBr->actions()[2],
                                   window.ActnTreeParents, window.ActnTreeChildren, window.TlBr->actions()[5],
                                   window.ActnHelpAbout}));
        QVERIFY(window.TlBr->actions()[2]->isSeparator() && window.TlBr->actions()[5]->isSeparator());

        // Header captions of all CardListColumnCount columns, in column order.
        QStringList captions;
        for (int column = 0; column < CardListColumnCount; ++column)
            captions << window.LstVwModel->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(captions, QStringList({QStringLiteral("Общее"), QStringLiteral("Имя"), QStringLiteral("Фамилия"), QStringLiteral("Отчество"), QStringLiteral("День рождения"), QStringLiteral("День смерти"), QStringLiteral("Пол")}));
    }

    void columnsShareTheWidthAndFitTheirTexts()
    {
        TTestFolder folder;
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        QHeaderView *header = window.LstVw->header();
        // The names keep their designed widths; dates and sex are as wide as
        // their longest texts and captions.
        QCOMPARE(header->sectionSize(ColumnName), 100);
        // The name column is 100 pixels wide and the surname column 150; the date and sex columns
        // must be wider than their longest expected text.
        QCOMPARE(header->sectionSize(ColumnSurname), 150);
        const QFontMetrics metrics = window.LstVw->fontMetrics();
        for (int column : {ColumnBirthday, ColumnObit, ColumnSex}) {
            QVERIFY(header->sectionSize(column) >= header->sectionSizeHint(column));
            const QString longest = column == ColumnSex ? QStringLiteral("Неизвестно") : QStringLiteral("Сентябрь 1901 года");
            QVERIFY2(header->sectionSize(column) > metrics.horizontalAdvance(longest), qPrintable(longest));
        }
        // "Общее" takes the rest, as the window grows and when another column is dragged.
        auto total = [&] {
            int sum = 0;
            for (int column = 0; column < CardListColumnCount; ++column)
                sum += header->sectionSize(column);
            return sum;
        };
        // QTRY_COMPARE waits for the resize to be laid out. After each size the columns together
        // fill the viewport exactly.
        for (const QSize size : {QSize(1250, 500), QSize(1400, 560)}) {
            window.resize(size);
            QTRY_COMPARE(total(), window.LstVw->viewport()->width());
        }
        const int first = header->sectionSize(ColumnDisplay);
        // Widening the surname column by 50, from 150 to 200, takes exactly 50 from the display
        // column.
        header->resizeSection(ColumnSurname, 200);
        QCOMPARE(header->sectionSize(ColumnDisplay), first - 50);
        QCOMPARE(total(), window.LstVw->viewport()->width());
    }

    // Every word typed must begin a word somewhere in a row's texts, with case and ё/е ignored.
    // shown holds the matching identifiers, sorted.
    void searchShowsTheRowsHoldingEveryWordTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        // пётр matches Пётр on petr1, Петр on petr2, and the start of Петровна on maria.
        QTest::newRow("Ё typed, Е on the card too") << QStringLiteral("пётр") << QStringList{QStringLiteral("maria"), QStringLiteral("petr1"), QStringLiteral("petr2")};
        QTest::newRow("Е typed, Ё on the card") << QStringLiteral("ПЕТР") << QStringList{QStringLiteral("maria"), QStringLiteral("petr1"), QStringLiteral("petr2")};
        QTest::newRow("patronymic, word start") << QStringLiteral("петровна") << QStringList{QStringLiteral("maria")};
        // сем begins Семёнова and Семёнович, and 1901 is in both of those cards' dates. anna's
        // Семенова has no 1901, so she drops out.
        QTest::newRow("two words in any texts") << QStringLiteral("сем 1901") << QStringList{QStringLiteral("maria"), QStringLiteral("petr1")};
        QTest::newRow("a name variant the column does not show") << QStringLiteral("марья") << QStringList{QStringLiteral("maria")};
        QTest::newRow("Ё and Е surnames") << QStringLiteral("семенова") << QStringList{QStringLiteral("anna"), QStringLiteral("maria")};
        QTest::newRow("after a hyphen") << QStringLiteral("coburg vict") << QStringList{QStringLiteral("victoria")};
        QTest::newRow("a date") << QStringLiteral("24.05") << QStringList{QStringLiteral("victoria")};
        QTest::newRow("a year and a name") << QStringLiteral("иван 1899") << QStringList{QStringLiteral("filler299")};
        QTest::newRow("inside a word only") << "идоров" << QStringList{};
        QTest::newRow("nothing typed") << "" << QStringList{};  // every row, counted below
    }

    void searchShowsTheRowsHoldingEveryWordTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        TTestFolder folder;
        WriteSearchCards(folder);
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        // Search requires its timer to start, which needs changed text. Typing x first makes even
        // the empty row a change.
        Search(window, QStringLiteral("x"));  // start from another search
        Search(window, typed);
        if (typed.isEmpty()) {
            // 305 is the 300 fillers plus the 5 named cards. With no search the label counts them
            // all; with a search it gives the rows shown out of the total.
            QCOMPARE(window.RowCount(), 305);
            QCOMPARE(window.LblCount->text(), QStringLiteral("Карточек: 305"));
            return;
        }
        QCOMPARE(SortedIdentifiers(window), shown);
        QCOMPARE(window.TotalRowCount(), 305);
        QCOMPARE(window.LblCount->text(), QStringLiteral("Показано %1 из 305").arg(shown.size()));
    }

    void searchKeepsSortingSelectionAndCommandsOnTheRowsShown()
    {
        TTestFolder folder;
        WriteSearchCards(folder);
        UseStorage(folder);
        TDialogLog log;
        log.AnswerYes = true;
        TFrmViewer window;
        ShowWindow(window);

        // Selecting a row that the next search keeps: it stays selected.
        Search(window, QStringLiteral("сем"));
        // сем begins Семенова, Семёнова and Семёнович.
        QCOMPARE(SortedIdentifiers(window), QStringList({QStringLiteral("anna"), QStringLiteral("maria"), QStringLiteral("petr1")}));
        ClickRow(window, RowOf(window, "maria"));
        QCOMPARE(window.SelectedId(), std::string("maria"));
        Search(window, QStringLiteral("семенова"));
        QCOMPARE(SortedIdentifiers(window), QStringList({QStringLiteral("anna"), QStringLiteral("maria")}));
        QCOMPARE(window.RowIdentifier(window.SelectedRow()), std::string("maria"));

        // A header click sorts the rows shown, and the search stays.
        ClickHeader(window, ColumnSurname);
        QCOMPARE(Identifiers(window), QStringList({QStringLiteral("anna"), QStringLiteral("maria")}));  // small ё after е
        QCOMPARE(window.RowIdentifier(window.SelectedRow()), std::string("maria"));
        QCOMPARE(window.EdtSearch->text(), QStringLiteral("семенова"));

        // A search that hides the selected row drops the selection; the
        // preview keeps the card and the commands follow.
        Search(window, QStringLiteral("петров иван"));
        QCOMPARE(Identifiers(window), QStringList({QStringLiteral("petr2")}));
        QCOMPARE(window.SelectedRow(), -1);
        QVERIFY(!window.ActnCardRemove->isEnabled());
        QCOMPARE(window.SelectedId(), std::string("maria"));

        // Removing the one row shown removes its card, not the list's first.
        ClickRow(window, 0);
        // Row 0 of the filtered list is petr2, while filler0 comes first in the full list.
        window.ActnCardRemove->trigger();
        QVERIFY(!fs::exists(folder.Storage() + "/petr2"));
        QVERIFY(fs::exists(folder.Storage() + "/filler0"));
        QCOMPARE(window.RowCount(), 0);
        // The total drops to 304 while the search still shows none of them.
        QCOMPARE(window.LblCount->text(), QStringLiteral("Показано 0 из 304"));

        // Esc clears the search and shows every row again.
        window.EdtSearch->setFocus();
        QTest::keyClick(window.EdtSearch, Qt::Key_Escape);
        QCOMPARE(window.EdtSearch->text(), QString());
        QCOMPARE(window.RowCount(), 304);
    }

    void searchFieldKeys()
    {
        TTestFolder folder;
        WriteSearchCards(folder);
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        // Activated so that focus and shortcuts such as Ctrl+F reach its widgets.
        Activate(window);

        // Ctrl+F from the list; Down moves into the list onto the first row shown.
        window.LstVw->setFocus();
        QTest::keyClick(window.LstVw, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(window.EdtSearch->hasFocus());
        TypeText(window.EdtSearch, QStringLiteral("марья"));
        QTest::keyClick(window.EdtSearch, Qt::Key_Down);  // no pause needed
        QVERIFY(window.LstVw->hasFocus());
        QCOMPARE(window.RowIdentifier(window.SelectedRow()), std::string("maria"));

        // Enter opens the card of the row shown.
        window.EdtSearch->setFocus();
        QString opened;
        // The card form opened by Enter is read once shown, then rejected, which leaves the card
        // unchanged.
        WhenModal<TFrmCard>([&](TFrmCard &form) {
            opened = form.EdtSurname->text();
            form.reject();
        });
        QTest::keyClick(window.EdtSearch, Qt::Key_Return);
        QCOMPARE(opened, QStringLiteral("Семёнова"));

        // In the picker Enter picks the first row shown.
        std::string picked;
        // PickPerson's picker starts with its own empty search. Enter there picks the first row
        // shown, victoria for coburg.
        WhenModal<TFrmViewer>([](TFrmViewer &picker) {
            picker.EdtSearch->setFocus();
            TypeText(picker.EdtSearch, QStringLiteral("coburg"));
            QTest::keyClick(picker.EdtSearch, Qt::Key_Enter);
        });
        QVERIFY(PickPerson(&window, picked));
        QCOMPARE(picked, std::string("victoria"));
    }

    // Enter on a row opens the card; the list's menu comes with Shift+F10 and the
    // menu key, the menu bar with F10.
    void keyboardReachesTheCommands()
    {
        TTestFolder folder;
        WriteSearchCards(folder);
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        Activate(window);
        window.LstVw->setFocus();
        window.LstVw->setCurrentIndex(window.LstVwModel->index(RowOf(window, "maria"), 0));
        QString opened;
        WhenModal<TFrmCard>([&](TFrmCard &form) {
            opened = form.EdtSurname->text();
            form.reject();
        });
        QTest::keyClick(window.LstVw, Qt::Key_Return);
        QCOMPARE(opened, QStringLiteral("Семёнова"));

        // Shift+F10 and the Menu key must each open PppMn as the active popup.
        for (const auto &[key, modifiers] : {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
            QTest::keyClick(window.LstVw, key, modifiers);
            QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(window.PppMn));
            // At the current row: below it, or moved up over it where the screen ends, and inside
            // the list's width (not at the mouse pointer or in a corner of the screen).
            const QRect row = window.LstVw->visualRect(window.LstVw->currentIndex());
            const QRect rowOnScreen(window.LstVw->viewport()->mapToGlobal(row.topLeft()), row.size());
            const QRect menu = window.PppMn->geometry();
            // Vertically the menu must touch or overlap the row's rectangle on screen;
            // horizontally it must start within the viewport.
            QVERIFY(menu.top() <= rowOnScreen.bottom() + 1 && menu.bottom() >= rowOnScreen.top());
            QVERIFY(menu.left() >= window.LstVw->viewport()->mapToGlobal(QPoint(0, 0)).x());
            QVERIFY(menu.left() < window.LstVw->viewport()->mapToGlobal(QPoint(window.LstVw->viewport()->width(), 0)).x());
            window.PppMn->close();
        }
        Activate(window);  // the offscreen desktop leaves no window active after a popup
        QTest::keyClick(window.LstVw, Qt::Key_F10);
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(window.miFile));
        window.miFile->close();
    }

    // Another family opened: nothing of the one before stays in the preview or the search.
    void anotherFamilyStartsAfresh()
    {
        TTestFolder folder;
        WriteSearchCards(folder);
        UseStorage(folder);
        const std::string other = folder.Path() + "/other";
        fs::create_directories(other + "/Hanover");
        TFrmViewer window;
        ShowWindow(window);
        window.EdtSearch->setText(QStringLiteral("марья"));
        QTest::keyClick(window.EdtSearch, Qt::Key_Down);  // the search at once, onto the first row
        QCOMPARE(window.RowIdentifier(window.SelectedRow()), std::string("maria"));
        QVERIFY(!window.FrmCrdShw->Caption().isEmpty());
        // Opening a folder with one card clears the search text, counts 1 card, and empties the
        // preview.
        window.OpenStorage(other);
        QCOMPARE(window.EdtSearch->text(), QString());
        QCOMPARE(window.RowCount(), 1);
        QCOMPARE(window.LblCount->text(), QStringLiteral("Карточек: 1"));
        QCOMPARE(window.FrmCrdShw->Caption(), QString());
    }

    void typingInTheListJumpsToTheFirstRowStartingSo()
    {
        TTestFolder folder;
        WriteSearchCards(folder);
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        // Sorted by the display column, which starts with the surname, so typing Сид lands on
        // petr1, Сидоров Пётр.
        ClickHeader(window, ColumnDisplay);
        window.LstVw->setFocus();
        TypeText(window.LstVw, QStringLiteral("Сид"));
        QCOMPARE(window.RowIdentifier(window.LstVw->currentIndex().row()), std::string("petr1"));
    }

    void windowComesBackAsLeft()
    {
        TTestFolder folder;
        WriteSearchCards(folder);
        UseStorage(folder);
        {
            // This first window is destroyed at the end of its block after saving its size, the
            // surname column's width and the sort column. The second window must come back with
            // them.
            TFrmViewer window;
            ShowWindow(window);
            window.resize(700, 450);
            window.LstVw->header()->resizeSection(ColumnSurname, 210);
            ClickHeader(window, ColumnSurname);
            window.close();
        }
        // The layout lives in a file of its own; options.ini keeps its format.
        QVERIFY(fs::exists(folder.OptionsFolder() + "layout.ini"));
        QVERIFY(OptionsFile(folder).find("Geometry") == std::string::npos);

        TFrmViewer window;
        ShowWindow(window);
        QCOMPARE(window.size(), QSize(700, 450));
        QCOMPARE(window.LstVw->header()->sectionSize(ColumnSurname), 210);
        // Sorted from the start by the last sort column, ties by identifier.
        QCOMPARE(window.LstVw->header()->sortIndicatorSection(), int(ColumnSurname));
        // Кузнецова sorts first. Ties compare identifiers as text, so filler10 follows filler0
        // ahead of filler2.
        QCOMPARE(window.RowIdentifier(0), std::string("filler0"));
        QCOMPARE(window.RowIdentifier(1), std::string("filler10"));
        QCOMPARE(window.RowIdentifier(window.RowCount() - 1), std::string("victoria"));  // Cyrillic before Latin

        // A reload sorts again: the header's mark stays true.
        TPersonRecord record;
        record.Identifier = "aaa";
        record.Surname = "Яковлев";
        folder.MakeCard(record.Identifier);
        SavePerson(folder.Storage(), record);
        // aaa, surnamed Яковлев, sorts after every other Cyrillic surname and just before
        // victoria: the sort column is applied again on reload.
        window.LoadCardList();
        QCOMPARE(window.RowIdentifier(window.RowCount() - 2), std::string("aaa"));
        QCOMPARE(window.RowIdentifier(window.RowCount() - 1), std::string("victoria"));
    }

    void storageCommandHandsTheFolderToTheDesktop()
    {
        TTestFolder folder;
        UseStorage(folder);
        TUrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
        TFrmViewer window;
        window.ActnFileShowStorage->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // The storage is handed over as a file URL with a trailing slash.
        QCOMPARE(catcher.Urls, QList<QUrl>({QUrl::fromLocalFile(QString::fromStdString(folder.Storage() + "/"))}));
    }

    void aboutCommandShowsTheAboutBoxModally()
    {
        TTestFolder folder;
        UseStorage(folder);
        TFrmViewer window;
        ShowWindow(window);
        QString shown;
        // The about box must be modal. Closing it leaves no modal window, and the window's empty
        // list is unchanged.
        OnModal([&](QWidget *modal) {
            if (!modal)
                return;
            shown = modal->windowTitle();
            modal->close();
        });
        window.ActnHelpAbout->trigger();
        QCOMPARE(shown, QStringLiteral("О программе"));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(window.RowCount(), 0);
    }
};

// The application object of the program: it reports exceptions that leave an
// event handler.
int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TFrmViewerUiTest test;
    // qExec runs each private slot as a test in declaration order, with the _data slots supplying
    // rows to their tests.
    return QTest::qExec(&test, argc, argv);
}
#include "ViewerFrmUiTest.moc"
