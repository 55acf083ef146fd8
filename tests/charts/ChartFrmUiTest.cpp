/*
 * Qt Test checks of the chart window, driven the way a user would drive it. Each test writes cards
 * into a temporary TTestFolder, opens a TFrmChart on one card, triggers its actions, and inspects
 * the drawn chart or the files it writes. File dialogs and messages go through a TDialogRecorder:
 * a test sets ChosenPath before an export and reads Asked afterwards. A modal window is answered
 * by a WhenModal handler, which must be registered before the action that opens that window. PDF
 * output is read back with the external pdftotext and pdfinfo tools through RunTool.
 */
#include "charts/ChartFrm.h"

#include "list/CardList.h"
#include "app/ViewerFrm.h"
#include "charts/ChartExport.h"
#include "common/DialogRecorder.h"
#include "common/Modal.h"
#include "common/TestFolder.h"
#include "editor/CardFrm.h"
#include "trees/TreeFrm.h"
#include "ui/Application.h"
#include "store/CardStore.h"
#include "store/ListText.h"
#include "store/Options.h"

#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <QtTest>

#include <filesystem>
#include <functional>

namespace {

// A card with Cyrillic names: surname Род<id>, name Имя<id>; a man when the
// identifier ends in an even digit.
void WriteCard(const TTestFolder &folder, const std::string &id, const std::string &father,
               const std::string &mother, const std::vector<std::string> &children = {})
{
    TPersonRecord record;
    record.Identifier = id;
    record.Surname = "Род" + id;
    record.Name = "Имя" + id;
    record.Birthday = "00.00.1900";
    // Parity is taken from the last character's code. Digit codes share the digits' parity, so '4'
    // (52) gives 1 and '5' (53) gives 2. Letters count the same way: 'F' (70) gives 1 and 'M' (77)
    // gives 2.
    record.Sex = id.back() % 2 == 0 ? 1 : 2;  // fathers have even numbers
    record.Father = father;
    record.Mother = mother;
    record.Children = JoinList(children);
    folder.MakeCard(id);
    SavePerson(folder.Storage(), record);
}

// A full pedigree of the given generations, in ahnentafel numbers: card k
// has the parents 2k and 2k+1, and the child k/2.
void WritePedigree(const TTestFolder &folder, int generations)
{
    // The numbers run from 1 to 2^generations - 1. For 3 generations that is cards 1 to 7.
    const int last = (1 << generations) - 1;
    for (int k = 1; k <= last; ++k) {
        // Only cards whose both parent numbers still fit get parents. For 3 generations card 3
        // gets 6 and 7, while card 4 gets none.
        const bool parents = 2 * k + 1 <= last;
        // The child is k/2 in integer division, so cards 4 and 5 both name card 2. Card 1 has no
        // child.
        WriteCard(folder, std::to_string(k), parents ? std::to_string(2 * k) : "",
                  parents ? std::to_string(2 * k + 1) : "",
                  k > 1 ? std::vector<std::string>{std::to_string(k / 2)} : std::vector<std::string>{});
    }
}

// Returns the tool's standard output as UTF-8. A failure is turned into a marker string rather
// than a test failure, so the caller's contains() check fails and shows the tool's error text.
QString RunTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // Waits at most 60 seconds. A timeout, a start failure or a nonzero exit code all give the
    // marker string.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Converts the centre of a box's scene rectangle into viewport pixels, the coordinates that QTest
// mouse events expect. The result depends on the view's current scroll position and scale.
QPoint ViewPointOf(TFrmChart &window, int box)
{
    return window.ChrtVw->mapFromScene(window.Picture().BoxRect(box).center());
}

// Linear search by identifier. Returns -1 when no person has that identifier, which the rename
// test uses to see that an old identifier is gone.
int FullBoxOf(const TFrmChart &window, const std::string &id)
{
    for (const TChartPerson &person : window.Picture().Chart().People)
        if (person.Identifier == id)
            return person.FullBox;
    return -1;
}

// Returns the index of the first box flagged as a reference whose person has the identifier, or
// -1. A person drawn more than once has one full box and reference boxes for the other places.
int ReferenceBoxOf(const TFrmChart &window, const std::string &id)
{
    const TChart &chart = window.Picture().Chart();
    for (std::size_t b = 0; b < chart.Boxes.size(); ++b)
        if (chart.Boxes[b].Reference && chart.People[std::size_t(chart.Boxes[b].Person)].Identifier == id)
            return int(b);
    return -1;
}

} // namespace

// Each private slot is a test case that QTest::qExec runs in declaration order.
class ChartFrmUiTest : public QObject {
    Q_OBJECT
private slots:
    void exportsKeepEveryNameAsText();
    void a4SheetsLeaveOutBlankOnesAndSayWhereEachGoes();
    void pngHasTheAskedSize();
    void exportFailureIsReported();
    void printsThroughThePrintDialog();
    void generationsControlRedraws();
    void clicksSelectAndDoubleClickEdits();
    void zoomAndFit();
    void mainWindowAndTreeWindowOpenCharts();
    void renamesFromAChartReachTheListAndTheTree();
};

void ChartFrmUiTest::exportsKeepEveryNameAsText()
{
    TTestFolder folder;
    WritePedigree(folder, 8);
    TFrmChart window(TChartServices{});
    // Set before ShowChart so that the chart holds all 8 generations. At the default count only 31
    // boxes are drawn, as generationsControlRedraws checks.
    window.SpnGenerations->setValue(8);
    window.ShowChart(folder.Storage(), "1", TChartKind::Ancestors);
    // 2^8 - 1 = 255 boxes, one per card. No ancestor repeats in this pedigree, so there are no
    // reference boxes.
    QCOMPARE(window.Picture().Chart().Boxes.size(), std::size_t(255));
    TDialogRecorder dialogs;

    // One page, and A4 sheets: pdftotext finds every name in both.
    const QString onePage = QString::fromStdString(folder.Path() + "/chart.pdf");
    dialogs.ChosenPath = onePage;
    window.ActnExportPdf->trigger();
    const QString sheets = QString::fromStdString(folder.Path() + "/sheets.pdf");
    dialogs.ChosenPath = sheets;
    window.ActnExportPdfSheets->trigger();
    // One save dialog for each export, both answered with the path set just before the trigger.
    QVERIFY(dialogs.Asked.size() == 2);
    QCOMPARE(dialogs.Asked[0].Kind, TDialogKind::SaveFile);
    for (const QString &pdf : {onePage, sheets}) {
        const QString text = RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        for (int k = 1; k <= 255; ++k)
            for (const QString &name : {QStringLiteral("Род%1").arg(k), QStringLiteral("Имя%1").arg(k)})
                QVERIFY2(text.contains(QRegularExpression(QStringLiteral("(^|\\W)%1(\\W|$)").arg(name))),
                         qPrintable(pdf + QStringLiteral(": ") + name + QStringLiteral(" missing in ") + text.left(300)));
    }
    // The single-page export really has one page.
    QVERIFY(RunTool(QStringLiteral("pdfinfo"), {onePage}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    // The chart is some metres wide: it takes a row of sheets at its natural size.
    const QString info = RunTool(QStringLiteral("pdfinfo"), {sheets});
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // More than five pages shows the 255-box chart was cut into many A4 sheets rather than shrunk
    // onto one.
    QVERIFY2(pages.hasMatch() && pages.captured(1).toInt() > 5, qPrintable(info));
    QVERIFY(info.contains(QStringLiteral("(A4)")));

    // SVG: well-formed XML with the names as <text>.
    const QString svgPath = QString::fromStdString(folder.Path() + "/chart.svg");
    dialogs.ChosenPath = svgPath;
    window.ActnExportSvg->trigger();
    QFile svg(svgPath);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    QStringList texts;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
            texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    // atEnd() also becomes true on a parse error, so an error is checked only after the loop.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    for (int k = 1; k <= 255; ++k)
        QVERIFY2(texts.contains(QStringLiteral("Род%1").arg(k)), qPrintable(QString::number(k)));
    QVERIFY(texts.contains(QStringLiteral("№ 1")));
    QCOMPARE(dialogs.Asked.size(), 3);
    // The third dialog, the SVG save, offers an *.svg filter.
    QVERIFY(dialogs.Asked[2].Filter.contains(QStringLiteral("*.svg")));
}

void ChartFrmUiTest::a4SheetsLeaveOutBlankOnesAndSayWhereEachGoes()
{
    // A wide pedigree with a line of twelve mothers above its top right
    // card: the chart is tall and wide, and most sheets above are empty.
    TTestFolder folder;
    WritePedigree(folder, 7);
    // Replaces the card 127 written by WritePedigree with one that has the mother c1. This starts
    // a line of twelve women above the chart's last top card.
    WriteCard(folder, "127", "", "c1");
    std::vector<std::string> line{"127"};
    for (int i = 0; i < 12; ++i)
        line.push_back("c" + std::to_string(2 * i + 1));
    for (std::size_t i = 1; i < line.size(); ++i)
        WriteCard(folder, line[i], "", i + 1 < line.size() ? line[i + 1] : "", {line[i - 1]});
    TFrmChart window(TChartServices{});
    // Card 127 is in generation 7, and twelve mothers above it reach generation 19, so 20
    // generations show the whole line.
    window.SpnGenerations->setValue(20);
    window.ShowChart(folder.Storage(), "1", TChartKind::Ancestors);
    // The 127 pedigree boxes plus one box for each of the 12 mothers.
    QCOMPARE(window.Picture().Chart().Boxes.size(), std::size_t(127 + 12));
    TDialogRecorder dialogs;
    const QString sheets = QString::fromStdString(folder.Path() + "/sheets.pdf");
    dialogs.ChosenPath = sheets;
    window.ActnExportPdfSheets->trigger();

    // pdftotext separates pages with a form feed. A trailing form feed leaves an empty last piece,
    // which is dropped so the page count is right.
    QStringList pages = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), sheets, QStringLiteral("-")}).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    const QString all = pages.join(QLatin1Char('\n'));
    for (std::size_t i = 1; i < line.size(); ++i)
        QVERIFY2(all.contains(QString::fromStdString("Род" + line[i])), line[i].c_str());
    for (int k = 1; k <= 127; ++k)
        QVERIFY2(all.contains(QRegularExpression(QStringLiteral("(^|\\W)Род%1(\\W|$)").arg(k))), qPrintable(QString::number(k)));
    // Each sheet must carry a label "row R, column C (rows total: N, columns: M)", telling where
    // it goes in the grid.
    const QRegularExpression label(
        QStringLiteral("Ряд (\\d+), столбец (\\d+) \\(всего рядов: (\\d+), столбцов: (\\d+)\\)"));
    QSet<QString> places;
    int grid = 0;
    for (const QString &page : pages) {
        const QRegularExpressionMatch place = label.match(page);
        QVERIFY2(place.hasMatch(), qPrintable(page.left(300)));
        // The set keys on "row,column". Equal sizes at 211 mean no grid place was printed twice.
        places.insert(place.captured(1) + QLatin1Char(',') + place.captured(2));
        // The grid size comes from the labels' totals. Every page states the same grid, so the
        // last page's value serves.
        grid = place.captured(3).toInt() * place.captured(4).toInt();
    }
    QCOMPARE(places.size(), pages.size());
    // Fewer pages than grid cells means the empty cells above the chart were left out. More than
    // one page means it was still split.
    QVERIFY2(pages.size() > 1 && pages.size() < grid,
             qPrintable(QStringLiteral("%1 of %2 sheets").arg(pages.size()).arg(grid)));
}

void ChartFrmUiTest::pngHasTheAskedSize()
{
    TTestFolder folder;
    WritePedigree(folder, 3);
    TFrmChart window(TChartServices{});
    window.ShowChart(folder.Storage(), "1", TChartKind::Ancestors);
    TDialogRecorder dialogs;
    const QString path = QString::fromStdString(folder.Path() + "/chart.png");
    dialogs.ChosenPath = path;
    bool asked = false;
    QString shownSize;
    // The handler runs when the PNG scale dialog opens, and sets asked, so the test can tell the
    // dialog appeared.
    WhenModal<TDlgPngScale>(
        [&](TDlgPngScale &dialog) {
            dialog.SpnScale->setValue(1.5);
            // Read after setValue, so the label must already show the size for scale 1.5.
            shownSize = dialog.LblSize->text();
            dialog.accept();
        },
        &asked);
    window.ActnExportPng->trigger();
    QVERIFY(asked);
    const QImage image(path);
    // Pixel size is the chart size times the scale, rounded up. A width of 401 at 1.5 gives 601.5,
    // which becomes 602.
    const QSize expected(int(std::ceil(window.Picture().Chart().Width * 1.5)),
                         int(std::ceil(window.Picture().Chart().Height * 1.5)));
    QCOMPARE(image.size(), expected);
    QCOMPARE(shownSize, QStringLiteral("%1 × %2 точек").arg(expected.width()).arg(expected.height()));
    // Something is drawn: the boxes' borders are not white.
    int dark = 0;
    // Samples every second pixel in both directions, a quarter of the image. A pixel counts as
    // dark below mid-grey.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            dark += qGray(image.pixel(x, y)) < 128;
    QVERIFY(dark > 100);

    // Cancelling the scale writes nothing and asks for no file.
    std::filesystem::remove(path.toStdString());
    WhenModal<TDlgPngScale>([](TDlgPngScale &dialog) { dialog.reject(); });
    window.ActnExportPng->trigger();
    QVERIFY(!QFile::exists(path));
    // Still only the first save dialog: after a rejected scale no file is asked for.
    QCOMPARE(dialogs.Asked.size(), 1);
}

void ChartFrmUiTest::exportFailureIsReported()
{
    TTestFolder folder;
    WritePedigree(folder, 2);
    TFrmChart window(TChartServices{});
    window.ShowChart(folder.Storage(), "1", TChartKind::Ancestors);
    TDialogRecorder dialogs;
    // The save path goes through a folder that does not exist, so writing must fail.
    dialogs.ChosenPath = QString::fromStdString(folder.Path() + "/no such folder/chart.svg");
    window.ActnExportSvg->trigger();
    QCOMPARE(dialogs.Asked.size(), 2);
    QCOMPARE(dialogs.Asked[1].Kind, TDialogKind::Error);
    // The error message names only the file, "Could not write file chart.svg.", not the whole
    // path.
    QCOMPARE(dialogs.Asked[1].Text, QStringLiteral("Не удалось записать файл chart.svg."));

    // An older file stays whole when the new one cannot be made.
    const std::string old = folder.Path() + "/old.pdf";
    TTestFolder::WriteBytes(old, "old");
    // Removing write permission on the folder stops any new file from being created next to
    // old.pdf.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    const QString failure = ExportChartPdf(window.Picture(), QString::fromStdString(old), false);
    // Permission is restored before any check. A failing QVERIFY returns at once and would
    // otherwise leave a folder that cannot be cleaned up.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    // Root ignores permission bits, so the export is only required to fail for other users.
    if (geteuid() != 0)  // root writes anywhere
        QVERIFY(!failure.isEmpty());
    // Old content is checked only when a failure was reported, because a successful export may
    // replace it.
    if (!failure.isEmpty())
        QCOMPARE(TTestFolder::ReadBytes(old), std::string("old"));
}

void ChartFrmUiTest::printsThroughThePrintDialog()
{
    TTestFolder folder;
    WritePedigree(folder, 6);
    TFrmChart window(TChartServices{});
    window.ShowChart(folder.Storage(), "1", TChartKind::Ancestors);
    // The dialog's printer is made to print into a file: the chart goes
    // there on as many pages as it needs at its natural size.
    const QString path = QString::fromStdString(folder.Path() + "/printed.pdf");
    bool asked = false;
    WhenModal<QPrintDialog>(
        [&](QPrintDialog &dialog) {
            // Printing to a PDF file lets the output be read back without a real printer.
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setOutputFileName(path);
            dialog.done(QDialog::Accepted);
        },
        &asked);
    window.ActnPrint->trigger();
    QVERIFY(asked);
    const QString text = RunTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // At the default generation count the chart holds 31 boxes (cards 1 to 31), and each of those
    // surnames must be printed.
    for (int k = 1; k <= 31; ++k)
        QVERIFY2(text.contains(QStringLiteral("Род%1").arg(k)), qPrintable(text.left(200)));
}

void ChartFrmUiTest::generationsControlRedraws()
{
    TTestFolder folder;
    WritePedigree(folder, 7);
    TFrmChart window(TChartServices{});
    window.ShowChart(folder.Storage(), "1", TChartKind::Ancestors);
    // The title is the chart kind, the person's surname and name, and the birth year taken from
    // 00.00.1900.
    QCOMPARE(window.windowTitle(), QStringLiteral("Схема предков. Род1 Имя1 1900 год"));
    QCOMPARE(window.Generations(), DefaultChartGenerations);
    // 31 boxes are the first five generations of the seven written.
    QCOMPARE(window.Picture().Chart().Boxes.size(), std::size_t(31));
    // The label is the spin box's buddy, so the label's shortcut moves focus to it.
    QCOMPARE(window.LblGenerations->buddy(), window.SpnGenerations);
    window.SpnGenerations->setValue(2);
    QCOMPARE(window.Picture().Chart().Boxes.size(), std::size_t(3));
    // Zero is shown as "все" ("all") and draws every generation: 127 boxes.
    window.SpnGenerations->setValue(0);
    QCOMPARE(window.SpnGenerations->text(), QStringLiteral("все"));
    QCOMPARE(window.Picture().Chart().Boxes.size(), std::size_t(127));
}

void ChartFrmUiTest::clicksSelectAndDoubleClickEdits()
{
    // R's parents are cousins: G is both father's father and mother's father.
    TTestFolder folder;
    WriteCard(folder, "R", "F", "M");
    WriteCard(folder, "F", "G", "", {"R"});
    WriteCard(folder, "M", "G", "", {"R"});
    WriteCard(folder, "G", "", "", {"F", "M"});
    std::vector<std::string> selected;
    std::vector<std::string> saved;
    TChartServices services;
    // The editor service is what a double click on a box opens.
    services.EditCard = CardEditorWith(TPersonPicker{});
    services.SelectPerson = [&](const std::string &id) { selected.push_back(id); };
    services.CardSaved = [&](const std::string &old, const TPersonRecord &record) {
        // Records "old id>new id" for each card saved, so an unchanged identifier shows as "M>M".
        saved.push_back(old + ">" + record.Identifier);
    };
    TFrmChart window(services);
    window.resize(900, 600);
    window.ShowChart(folder.Storage(), "R", TChartKind::Ancestors);
    window.show();
    // Clicks are sent only after the window is on screen, so view-to-scene mapping matches what is
    // drawn.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(window.ChrtVw->viewport(), Qt::LeftButton, {}, ViewPointOf(window, FullBoxOf(window, "F")));
    QCOMPARE(selected, std::vector<std::string>{"F"});
    QCOMPARE(window.SelectedBox(), FullBoxOf(window, "F"));
    // A reference box leads to the full box of its person.
    const int reference = ReferenceBoxOf(window, "G");
    QVERIFY(reference >= 0);
    // Clicking G's reference box reports G and moves the selection to G's full box.
    QTest::mouseClick(window.ChrtVw->viewport(), Qt::LeftButton, {}, ViewPointOf(window, reference));
    QCOMPARE(selected.back(), std::string("G"));
    QCOMPARE(window.SelectedBox(), FullBoxOf(window, "G"));
    // A drag pans and selects nothing.
    const std::size_t clicks = selected.size();
    const QPoint start = ViewPointOf(window, FullBoxOf(window, "M"));
    QTest::mousePress(window.ChrtVw->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(window.ChrtVw->viewport(), start + QPoint(60, 40));
    // A drag of 60 by 40 pixels starting on M's box must only pan, so no selection callback fires.
    QTest::mouseRelease(window.ChrtVw->viewport(), Qt::LeftButton, {}, start + QPoint(60, 40));
    QCOMPARE(selected.size(), clicks);

    // A double click edits the card; the chart shows the saved card.
    bool edited = false;
    WhenModal<TFrmCard>(
        [](TFrmCard &editor) {
            editor.SetSurname("Новая");
            editor.BtnOK->click();
        },
        &edited);
    // M's box is looked up again because the drag scrolled the view.
    QTest::mouseDClick(window.ChrtVw->viewport(), Qt::LeftButton, {}, ViewPointOf(window, FullBoxOf(window, "M")));
    QVERIFY(edited);
    QCOMPARE(saved, std::vector<std::string>{"M>M"});
    const int m = FullBoxOf(window, "M");
    // The chart was rebuilt from the saved card, so M's box now shows the new surname.
    QCOMPARE(window.Picture().Chart().People[std::size_t(window.Picture().Chart().Boxes[std::size_t(m)].Person)].Surname,
             std::string("Новая"));
    // The rebuilt chart keeps M's box selected.
    QCOMPARE(window.SelectedBox(), m);
}

void ChartFrmUiTest::zoomAndFit()
{
    TTestFolder folder;
    WritePedigree(folder, 6);
    TFrmChart window(TChartServices{});
    window.resize(800, 600);
    window.ShowChart(folder.Storage(), "1", TChartKind::Ancestors);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const double before = window.ChrtVw->Scale();
    // Ctrl with a wheel step of +120, one notch away from the user, zooms in around the pointer.
    QWheelEvent wheel(QPointF(200, 200), window.ChrtVw->viewport()->mapToGlobal(QPointF(200, 200)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.ChrtVw->viewport(), &wheel);
    QVERIFY(window.ChrtVw->Scale() > before * 1.1);
    // Ctrl+0 fits the whole chart into the viewport.
    QTest::keyClick(window.ChrtVw, Qt::Key_0, Qt::ControlModifier);
    const QRectF shown = window.ChrtVw->mapToScene(window.ChrtVw->viewport()->rect()).boundingRect();
    // The bounds are shrunk by one unit on each side to allow for rounding at the viewport's
    // edges.
    QVERIFY(shown.contains(window.Picture().Bounds().adjusted(1, 1, -1, -1)));
    // The fitted scale is smaller than the starting one, so at the starting scale this chart
    // overflows an 800 by 600 window.
    QVERIFY(window.ChrtVw->Scale() < before);
}

void ChartFrmUiTest::mainWindowAndTreeWindowOpenCharts()
{
    TTestFolder folder;
    WritePedigree(folder, 3);
    std::filesystem::create_directories(folder.OptionsFolder());
    // Options file written before the viewer is built, pointing its storage at the test folder.
    TTestFolder::WriteBytes(folder.OptionsFolder() + "options.ini", "[Storage]\r\nPath=" + folder.Storage() + "\r\n");
    TFrmViewer viewer;
    QStringList captions;
    for (QAction *action : viewer.miTree->actions())
        captions << QString(action->text()).remove(QLatin1Char('&'));
    for (const QString &caption : {QStringLiteral("Схема предков..."), QStringLiteral("Схема потомков..."),
                                   QStringLiteral("Схема предков и потомков...")}) {
        QVERIFY2(captions.contains(caption), qPrintable(caption));
        bool inPopup = false;
        for (QAction *action : viewer.PppMn->actions())
            inPopup = inPopup || QString(action->text()).remove(QLatin1Char('&')) == caption;
        QVERIFY(inPopup);
    }
    // With no card selected the chart commands are disabled.
    QVERIFY(!viewer.ActnChartAncestors->isEnabled());
    auto rowOf = [&](const std::string &id) {
        for (int row = 0; row < viewer.RowCount(); ++row)
            if (viewer.RowIdentifier(row) == id)
                return row;
        return -1;
    };
    // Selecting card 2's row enables them.
    viewer.LstVw->setCurrentIndex(viewer.LstVwModel->index(rowOf("2"), 0));
    QVERIFY(viewer.ActnChartHourglass->isEnabled());

    // From the main window: the chart of the selected card; a click selects
    // the clicked person's row.
    QString title;
    WhenModal<TFrmChart>([&](TFrmChart &chart) {
        title = chart.windowTitle();
        chart.show();
        // The chart is shown before clicking so box positions map to the screen. The click on card
        // 5 must reach the main list.
        QTest::mouseClick(chart.ChrtVw->viewport(), Qt::LeftButton, {}, ViewPointOf(chart, FullBoxOf(chart, "5")));
        chart.close();
    });
    viewer.ActnChartHourglass->trigger();
    QCOMPARE(title, QStringLiteral("Схема предков и потомков. Род2 Имя2 1900 год"));
    // The chart's selection callback moved the list's current row to card 5.
    QCOMPARE(viewer.SelectedRow(), rowOf("5"));

    // From the tree window: its "Древо" menu draws the selected node's chart.
    QStringList seen;
    WhenModal<TFrmTree>([&](TFrmTree &tree) {
        // The viewer's selection is now card 5, so the tree opened below has card 5 at its first
        // node. Its chart title names Род5.
        tree.TrVw->setCurrentIndex(tree.TrVw->model()->index(0, 0));
        QVERIFY(tree.miTree);
        QList<QAction *> actions = tree.miTree->actions();
        for (QAction *action : actions)
            seen << QString(action->text()).remove(QLatin1Char('&'));
        WhenModal<TFrmChart>([&](TFrmChart &chart) {
            seen << chart.windowTitle();
            chart.close();
        });
        // The second command of the tree's menu draws the descendants chart.
        actions.at(1)->trigger();
        tree.close();
    });
    viewer.ActnTreeParents->trigger();
    QCOMPARE(seen, (QStringList{QStringLiteral("Схема предков..."), QStringLiteral("Схема потомков..."),
                                QStringLiteral("Схема предков и потомков..."),
                                QStringLiteral("Схема потомков. Род5 Имя5 1900 год")}));
}

// A card renamed in the editor opened from a chart: the main list's row and
// the tree window under the chart must name the card's folder as it is now.
void ChartFrmUiTest::renamesFromAChartReachTheListAndTheTree()
{
    TTestFolder folder;
    WritePedigree(folder, 3);
    std::filesystem::create_directories(folder.OptionsFolder());
    TTestFolder::WriteBytes(folder.OptionsFolder() + "options.ini", "[Storage]\r\nPath=" + folder.Storage() + "\r\n");
    // Options is global, so this setting stays for the rest of the process.
    Options.AutoRename = false;
    TFrmViewer viewer;
    auto rowOf = [&](const std::string &id) {
        for (int row = 0; row < viewer.RowCount(); ++row)
            if (viewer.RowIdentifier(row) == id)
                return row;
        return -1;
    };
    // The row is taken before the rename. Comparing the same row afterwards shows the list updated
    // that row in place.
    const int grandfather = rowOf("4");
    viewer.LstVw->setCurrentIndex(viewer.LstVwModel->index(rowOf("1"), 0));
    // Opens the editor on a box by double click, sets a new identifier and surname, and saves.
    // Returns whether the redrawn chart has the new identifier and no box for the old one.
    auto renameInChart = [](TFrmChart &chart, const std::string &id, const QString &newId) {
        chart.show();
        WhenModal<TFrmCard>([newId](TFrmCard &editor) {
            editor.EdtPersonID->setText(newId);
            editor.SetSurname("Новый");
            editor.BtnOK->click();
        });
        QTest::mouseDClick(chart.ChrtVw->viewport(), Qt::LeftButton, {}, ViewPointOf(chart, FullBoxOf(chart, id)));
        // Computed while the chart is still open, before close() runs.
        const bool redrawn = FullBoxOf(chart, newId.toStdString()) >= 0 && FullBoxOf(chart, id) < 0;
        chart.close();
        return redrawn;
    };

    bool redrawn = false;
    WhenModal<TFrmChart>([&](TFrmChart &chart) { redrawn = renameInChart(chart, "4", QStringLiteral("Дед")); });
    viewer.ActnChartAncestors->trigger();
    QVERIFY(redrawn);
    // The card's folder in the storage now carries the new identifier.
    QVERIFY(std::filesystem::is_directory(folder.Storage() + "/Дед"));
    QCOMPARE(viewer.RowIdentifier(grandfather), std::string("Дед"));
    QCOMPARE(viewer.LstVwModel->index(grandfather, ColumnSurname).data().toString(), QStringLiteral("Новый"));

    // From a chart over the tree window: the tree finds the card under its new name.
    const int grandmother = rowOf("5");
    viewer.LstVw->setCurrentIndex(viewer.LstVwModel->index(rowOf("1"), 0));
    std::string current;
    WhenModal<TFrmTree>([&](TFrmTree &tree) {
        tree.TrVw->setCurrentIndex(tree.TrVw->model()->index(0, 0));
        WhenModal<TFrmChart>([&](TFrmChart &chart) { redrawn = renameInChart(chart, "5", QStringLiteral("Бабушка")); });
        // The first command of the tree's menu draws the ancestors chart for the tree's first
        // node.
        tree.miTree->actions().at(0)->trigger();
        // The tree maps the card's former identifier to the one it now has.
        current = tree.Tree().CurrentIdentifier("5");
        tree.close();
    });
    viewer.ActnTreeParents->trigger();
    QVERIFY(redrawn);
    QCOMPARE(current, std::string("Бабушка"));
    QCOMPARE(viewer.RowIdentifier(grandmother), std::string("Бабушка"));
}

int main(int argc, char **argv)
{
    // TApplication is created before any widget. qExec then runs every private slot with the
    // command-line arguments.
    TApplication app(argc, argv);
    ChartFrmUiTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "ChartFrmUiTest.moc"
