/*
 * A dialog that shows one person's chart in a graphics view, lets the user move through it and
 * edit cards from it, and saves or prints it. ShowChart records the storage, the root person and
 * the chart kind, then Layout builds a TChartPicture from LayoutChart and puts one TChartItem,
 * which paints that picture, into the scene. A change of generations or a saved card lays the
 * chart out again, keeping the selected person by identifier. Clicks in the view become box
 * selections reported through services_.SelectPerson. A double click or the edit command goes
 * through services_.EditCard and services_.CardSaved. Exports run on a copy of the picture under a
 * progress window. TDlgPngScale asks the PNG scale and shows the size that scale gives.
 */
#include "charts/ChartFrm.h"

#include "charts/ChartExport.h"
#include "ui/Dialogs.h"
#include "ui/Icons.h"
#include "ui/Progress.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/DisplayText.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "ui/Keyboard.h"
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionGraphicsItem>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// These limits bound every zoom and FitAll's scale: from 2 % to eight times the chart's natural
// size.
constexpr double MinScale = 0.02;
constexpr double MaxScale = 8;
// The opening scale: the whole chart when it can be read so, else this.
constexpr double ReadableScale = 0.75;

// The action is owned by the window and added to it, so its shortcut works while the window is
// active. An empty sequence leaves it with no shortcut.
QAction *MakeAction(QWidget *window, const char *name, const char *caption, QKeySequence shortcut = {})
{
    auto *action = new QAction(QString::fromUtf8(caption), window);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    window->addAction(action);
    return action;
}

} // namespace

// Each caption ends in ". " because ShowChart and ActnCardEditExecute append the root person's
// name. Hourglass, and any value the switch does not name, take the caption after it.
QString ChartCaption(TChartKind kind)
{
    switch (kind) {
    case TChartKind::Ancestors: return QStringLiteral("Схема предков. ");
    case TChartKind::Descendants: return QStringLiteral("Схема потомков. ");
    case TChartKind::Hourglass: break;
    }
    return QStringLiteral("Схема предков и потомков. ");
}

// ---------------------------------------------------------------------------
// The scene item and the view
// ---------------------------------------------------------------------------

void TChartItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    // Only the exposed rectangle is painted, with the selected box, or -1 for none, highlighted.
    picture_.Paint(*painter, option->exposedRect, selected_);
}

void TChartItem::SetSelected(int box)
{
    // Selecting the box already selected repaints nothing. Otherwise the old box and the new one
    // are each repainted, grown by 3 units on every side; -1 selects nothing.
    if (box == selected_)
        return;
    // Somewhat beyond the box: its highlighted border is wider.
    if (selected_ >= 0)
        update(picture_.BoxRect(selected_).adjusted(-3, -3, 3, 3));
    selected_ = box;
    if (selected_ >= 0)
        update(picture_.BoxRect(selected_).adjusted(-3, -3, 3, 3));
}

TChartView::TChartView(QWidget *parent) : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("ChrtVw"));
    setAccessibleName(QStringLiteral("Схема"));
    // A left drag pans the chart. Wheel zoom keeps the point under the cursor, and a resize keeps
    // the centre.
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setBackgroundBrush(QColor(0xf4, 0xf4, 0xf0));
}

void TChartView::Zoom(double factor, QPoint around)
{
    // The factor is reduced to what the limits allow. For example, at scale 7 a factor of 1.25
    // would give 8.75, so the target becomes 8 and the factor 8/7.
    const double target = std::clamp(Scale() * factor, MinScale, MaxScale);
    factor = target / Scale();
    // A null point, which is also the viewport's top-left corner, zooms about the view's centre.
    // The previous anchor is restored afterwards either way.
    if (around.isNull()) {
        const ViewportAnchor anchor = transformationAnchor();
        setTransformationAnchor(QGraphicsView::AnchorViewCenter);
        scale(factor, factor);
        setTransformationAnchor(anchor);
        return;
    }
    // Keep the scene point under the cursor where it is.
    const QPointF before = mapToScene(around);
    const ViewportAnchor anchor = transformationAnchor();
    setTransformationAnchor(QGraphicsView::NoAnchor);
    scale(factor, factor);
    const QPoint shift = mapFromScene(before) - around;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + shift.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + shift.y());
    setTransformationAnchor(anchor);
}

void TChartView::FitAll()
{
    if (!scene())
        return;
    // fitInView may choose a scale outside the limits; the clamped value replaces the whole
    // transform, and the chart is centred.
    fitInView(scene()->sceneRect(), Qt::KeepAspectRatio);
    const double scale = std::clamp(Scale(), MinScale, MaxScale);
    setTransform(QTransform::fromScale(scale, scale));
    centerOn(scene()->sceneRect().center());
}

void TChartView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One wheel notch is 120 units of angle delta and zooms by 1.15; two notches zoom by 1.15²
        // ≈ 1.32. A purely horizontal wheel gives zero steps and is still consumed while Control
        // is held.
        const double steps = event->angleDelta().y() / 120.0;
        if (steps != 0)
            Zoom(std::pow(1.15, steps), event->position().toPoint());
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void TChartView::mousePressEvent(QMouseEvent *event)
{
    // The press position is kept so the release can tell a click from a drag.
    pressed_ = event->pos();
    QGraphicsView::mousePressEvent(event);
}

void TChartView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base handler runs first so a hand drag ends normally. Four pixels of movement in total
    // still count as a click.
    QGraphicsView::mouseReleaseEvent(event);
    // A press and release in one place is a click; anything more is a drag.
    if (event->button() == Qt::LeftButton && (event->pos() - pressed_).manhattanLength() <= 4)
        emit Clicked(mapToScene(event->pos()));
}

void TChartView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A left double click goes only to DoubleClicked and is not passed to the base view; other
    // buttons are.
    if (event->button() == Qt::LeftButton) {
        emit DoubleClicked(mapToScene(event->pos()));
        event->accept();
        return;
    }
    QGraphicsView::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

TFrmChart::TFrmChart(TChartServices services, QWidget *owner) : QDialog(owner), services_(std::move(services))
{
    setObjectName(QStringLiteral("FrmChart"));
    setWindowTitle(QStringLiteral("Схема"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1000, 700);

    ActnExportSvg = MakeAction(this, "ActnExportSvg", "Сохранить как &SVG...");
    ActnExportPdf = MakeAction(this, "ActnExportPdf", "Сохранить как &PDF на одной странице...");
    ActnExportPdfSheets = MakeAction(this, "ActnExportPdfSheets", "Сохранить как PDF на &листах A4...");
    ActnExportPng = MakeAction(this, "ActnExportPng", "Сохранить как P&NG...");
    ActnPrint = MakeAction(this, "ActnPrint", "П&ечать...", QKeySequence(Qt::CTRL | Qt::Key_P));
    ActnZoomIn = MakeAction(this, "ActnZoomIn", "&Крупнее", QKeySequence(Qt::CTRL | Qt::Key_Plus));
    // setShortcuts replaces the single shortcut, so Ctrl with either the plus or the equals key
    // zooms in.
    ActnZoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    ActnZoomOut = MakeAction(this, "ActnZoomOut", "&Мельче", QKeySequence(Qt::CTRL | Qt::Key_Minus));
    ActnZoomFit = MakeAction(this, "ActnZoomFit", "&Вся схема", QKeySequence(Qt::CTRL | Qt::Key_0));
    ActnCardEdit = MakeAction(this, "ActnCardEdit", "&Редактировать карточку");
    ActnCardEdit->setIcon(CommandImage(1));
    ActnCardEdit->setToolTip(QStringLiteral("Редактировать/смотреть карточку на человека"));

    connect(ActnExportSvg, &QAction::triggered, this, &TFrmChart::ActnExportSvgExecute);
    connect(ActnExportPdf, &QAction::triggered, this, &TFrmChart::ActnExportPdfExecute);
    connect(ActnExportPdfSheets, &QAction::triggered, this, &TFrmChart::ActnExportPdfSheetsExecute);
    connect(ActnExportPng, &QAction::triggered, this, &TFrmChart::ActnExportPngExecute);
    connect(ActnPrint, &QAction::triggered, this, &TFrmChart::ActnPrintExecute);
    connect(ActnCardEdit, &QAction::triggered, this, &TFrmChart::ActnCardEditExecute);
    // 1.25 and 0.8 undo each other, so zooming in then out returns to the same scale unless a
    // limit clipped one of them.
    connect(ActnZoomIn, &QAction::triggered, this, [this] { ChrtVw->Zoom(1.25); });
    connect(ActnZoomOut, &QAction::triggered, this, [this] { ChrtVw->Zoom(0.8); });
    connect(ActnZoomFit, &QAction::triggered, this, [this] { ChrtVw->FitAll(); });

    MnMn = new QMenuBar(this);
    MnMn->setObjectName(QStringLiteral("MnMn"));
    miFile = MnMn->addMenu(QStringLiteral("&Файл"));
    miFile->setObjectName(QStringLiteral("miFile"));
    miFile->addActions({ActnExportSvg, ActnExportPdf, ActnExportPdfSheets, ActnExportPng});
    miFile->addSeparator();
    miFile->addAction(ActnPrint);
    miView = MnMn->addMenu(QStringLiteral("&Вид"));
    miView->setObjectName(QStringLiteral("miView"));
    miView->addActions({ActnZoomIn, ActnZoomOut, ActnZoomFit});
    miCard = MnMn->addMenu(QStringLiteral("&Карточка"));
    miCard->setObjectName(QStringLiteral("miCard"));
    miCard->addAction(ActnCardEdit);
    AddMenuBarKey(this, MnMn);

    LblGenerations = new QLabel(QStringLiteral("&Поколений:"), this);
    LblGenerations->setObjectName(QStringLiteral("LblGenerations"));
    SpnGenerations = new QSpinBox(this);
    SpnGenerations->setObjectName(QStringLiteral("SpnGenerations"));
    SpnGenerations->setAccessibleName(QStringLiteral("Поколений"));
    // At the minimum value, AllGenerations, the spin box shows the special text instead of the
    // number.
    SpnGenerations->setRange(AllGenerations, 999);
    SpnGenerations->setSpecialValueText(QStringLiteral("все"));
    SpnGenerations->setValue(DefaultChartGenerations);
    // Without keyboard tracking, valueChanged fires only when typing is finished, so typing 12
    // does not lay the chart out for 1 first.
    SpnGenerations->setKeyboardTracking(false);
    LblGenerations->setBuddy(SpnGenerations);
    LblSummary = new QLabel(this);
    LblSummary->setObjectName(QStringLiteral("LblSummary"));
    LblSummary->setAccessibleName(QStringLiteral("Сводка"));

    ChrtVw = new TChartView(this);
    scene_ = new QGraphicsScene(this);
    ChrtVw->setScene(scene_);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    bar->addWidget(LblGenerations);
    bar->addWidget(SpnGenerations);
    bar->addSpacing(16);
    bar->addWidget(LblSummary, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MnMn);
    layout->addLayout(bar);
    layout->addWidget(ChrtVw, 1);

    // A new generation count lays the chart out afresh and places the view anew.
    connect(SpnGenerations, &QSpinBox::valueChanged, this, [this] { Layout(false); });
    connect(ChrtVw, &TChartView::Clicked, this, &TFrmChart::ChrtVwClicked);
    connect(ChrtVw, &TChartView::DoubleClicked, this, &TFrmChart::ChrtVwDoubleClicked);
    ChrtVw->setFocus();
}

TFrmChart::~TFrmChart()
{
    // The item draws from picture_, which goes before the scene would.
    delete item_;
    item_ = nullptr;
}

int TFrmChart::Generations() const
{
    return SpnGenerations->value();
}

void TFrmChart::ShowChart(const std::string &storagePath, const std::string &root, TChartKind kind)
{
    storagePath_ = storagePath;
    root_ = root;
    kind_ = kind;
    setWindowTitle(ChartCaption(kind) + QString::fromStdString(PersonDisplayName(storagePath, root)));
    Layout(false);
}

void TFrmChart::Redraw()
{
    Layout(true);
}

void TFrmChart::Layout(bool keepView)
{
    // Before ShowChart has given a person there is nothing to lay out.
    if (root_.empty() && storagePath_.empty())
        return;
    // The selection and the viewport's centre are read from the old picture and item, before they
    // are replaced.
    const std::string selected = SelectedIdentifier();
    const QPointF centre = ChrtVw->mapToScene(ChrtVw->viewport()->rect().center());

    // The item paints from picture_, so it goes before picture_ is reassigned; the scene rect then
    // follows the new bounds.
    delete item_;
    item_ = nullptr;
    picture_ = TChartPicture(LayoutChart(storagePath_, root_, kind_, Generations()), storagePath_);
    item_ = new TChartItem(picture_);
    scene_->addItem(item_);
    scene_->setSceneRect(picture_.Bounds());

    // Each reference box adds one to the count, so the number of people is the boxes less the
    // references. For example, 12 boxes with 3 references read as 9 people and 3 repeat
    // references.
    int references = 0;
    for (const TChartBox &box : picture_.Chart().Boxes)
        references += box.Reference;
    LblSummary->setText(QStringLiteral("Людей: %1, повторных ссылок: %2")
                            .arg(picture_.Chart().Boxes.size() - std::size_t(references))
                            .arg(references));

    // Box numbers change with each layout, so the same person's full box is found by identifier. A
    // person no longer in the chart leaves no box selected.
    if (!selected.empty())
        for (const TChartPerson &person : picture_.Chart().People)
            if (person.Identifier == selected && person.FullBox >= 0)
                item_->SetSelected(person.FullBox);

    // A redraw keeps the scale and brings the old centre point back to the middle of the view.
    if (keepView) {
        ChrtVw->centerOn(centre);
        return;
    }
    PlaceView();
}

void TFrmChart::PlaceView()
{
    // While hidden, the viewport has no final size, so showEvent places the view again once the
    // window is shown.
    placeOnShow_ = !isVisible();
    const QSizeF room = ChrtVw->viewport()->size();
    // The scale never exceeds 1 and falls below ReadableScale only when the whole chart fits. For
    // a viewport of 1000 × 700 and a chart of 800 × 500, fit is 1.25, giving scale 1 with the
    // whole chart centred. For a chart of 2000 × 1000, fit is 0.5, giving scale 0.75 centred on
    // the root's box.
    const double fit = std::min(room.width() / picture_.Chart().Width, room.height() / picture_.Chart().Height);
    const double scale = std::min(1.0, std::max(fit, ReadableScale));
    ChrtVw->setTransform(QTransform::fromScale(scale, scale));
    if (fit >= ReadableScale)
        ChrtVw->centerOn(picture_.Bounds().center());
    else if (picture_.Chart().Root >= 0)
        ChrtVw->centerOn(picture_.BoxRect(picture_.Chart().Root).center());
}

void TFrmChart::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a placement deferred by PlaceView is repeated here, and only once an item exists.
    if (placeOnShow_ && item_)
        PlaceView();
}

int TFrmChart::SelectedBox() const
{
    // Without an item, nothing is selected.
    return item_ ? item_->Selected() : -1;
}

void TFrmChart::SelectBox(int box)
{
    if (item_)
        item_->SetSelected(box);
}

std::string TFrmChart::SelectedIdentifier() const
{
    const int box = SelectedBox();
    if (box < 0)
        return {};
    // The selected box leads to its person's index in People, then to that person's identifier. No
    // selection gives an empty identifier.
    return picture_.Chart().People[std::size_t(picture_.Chart().Boxes[std::size_t(box)].Person)].Identifier;
}

void TFrmChart::ChrtVwClicked(QPointF point)
{
    // A click outside every box changes nothing, not even the selection.
    int box = picture_.BoxAt(point);
    if (box < 0)
        return;
    const TChartBox &clicked = picture_.Chart().Boxes[std::size_t(box)];
    // A reference leads to the person's full box.
    if (clicked.Reference) {
        box = picture_.Chart().People[std::size_t(clicked.Person)].FullBox;
        ChrtVw->centerOn(picture_.BoxRect(box).center());
    }
    SelectBox(box);
    if (services_.SelectPerson)
        services_.SelectPerson(SelectedIdentifier());
}

void TFrmChart::ChrtVwDoubleClicked(QPointF point)
{
    // Only a double click on a box selects it and opens its card.
    if (picture_.BoxAt(point) < 0)
        return;
    ChrtVwClicked(point);
    ActnCardEditExecute();
}

void TFrmChart::ActnCardEditExecute()
{
    const std::string identifier = SelectedIdentifier();
    if (identifier.empty())
        return;
    // The card is read from disk now, not taken from the chart. When EditCard is missing or
    // answers false, the chart stays as it was.
    TPersonRecord record = LoadPerson(identifier, storagePath_);
    if (!services_.EditCard || !services_.EditCard(this, storagePath_, record))
        return;
    // CardSaved hears the identifier the card had before editing, with the record EditCard left.
    if (services_.CardSaved)
        services_.CardSaved(identifier, record);
    // The card may have a new folder name, and its links new people.
    if (CardFolderPath(storagePath_, root_) == CardFolderPath(storagePath_, identifier))
        root_ = record.Identifier;
    setWindowTitle(ChartCaption(kind_) + QString::fromStdString(PersonDisplayName(storagePath_, root_)));
    Redraw();
    for (const TChartPerson &person : picture_.Chart().People)
        if (person.Identifier == record.Identifier && person.FullBox >= 0)
            SelectBox(person.FullBox);
}

void TFrmChart::SaveChart(const std::function<QString(const TChartPicture &, const TProgressReport &)> &write)
{
    // From a copy: the window goes on painting its own, which reads the
    // photos in as it needs them.
    QString failure;
    RunWithProgress(this, QStringLiteral("Схема записывается в файл..."),
                    [&, picture = picture_](const TProgressReport &progress) { failure = write(picture, progress); });
    // An empty failure means the file was written or the export was cancelled.
    if (!failure.isEmpty())
        ShowError(this, failure);
}

void TFrmChart::ActnExportSvgExecute()
{
    const QString path = ChooseSaveFile(this, QStringLiteral("Сохранить схему"), QStringLiteral("Рисунок SVG (*.svg)"),
                                        QStringLiteral("svg"));
    // An empty path means the user chose no file, and nothing is written.
    if (!path.isEmpty())
        SaveChart([&](const TChartPicture &picture, const TProgressReport &progress) {
            return ExportChartSvg(picture, path, progress);
        });
}

void TFrmChart::ActnExportPdfExecute()
{
    const QString path = ChooseSaveFile(this, QStringLiteral("Сохранить схему"), QStringLiteral("Документ PDF (*.pdf)"),
                                        QStringLiteral("pdf"));
    if (!path.isEmpty())
        SaveChart([&](const TChartPicture &picture, const TProgressReport &progress) {
            return ExportChartPdf(picture, path, false, progress);
        });
}

void TFrmChart::ActnExportPdfSheetsExecute()
{
    const QString path = ChooseSaveFile(this, QStringLiteral("Сохранить схему"), QStringLiteral("Документ PDF (*.pdf)"),
                                        QStringLiteral("pdf"));
    if (!path.isEmpty())
        SaveChart([&](const TChartPicture &picture, const TProgressReport &progress) {
            return ExportChartPdf(picture, path, true, progress);
        });
}

void TFrmChart::ActnExportPngExecute()
{
    // The scale is asked before the file name; cancelling the scale asks for no file.
    TDlgPngScale ask(picture_, this);
    if (ask.exec() != QDialog::Accepted)
        return;
    const double scale = ask.Scale();
    const QString path = ChooseSaveFile(this, QStringLiteral("Сохранить схему"), QStringLiteral("Рисунок PNG (*.png)"),
                                        QStringLiteral("png"));
    if (!path.isEmpty())
        SaveChart([&](const TChartPicture &picture, const TProgressReport &progress) {
            return ExportChartPng(picture, path, scale, progress);
        });
}

void TFrmChart::ActnPrintExecute()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать схемы"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // No progress is reported while printing; zero pages means the painter could not begin on the
    // printer.
    if (PaintChartPages(picture_, printer, printer.resolution()) == 0)
        ShowError(this, QStringLiteral("Схему не удалось напечатать."));
}

// ---------------------------------------------------------------------------
// The PNG scale
// ---------------------------------------------------------------------------

TDlgPngScale::TDlgPngScale(const TChartPicture &picture, QWidget *owner) : QDialog(owner), picture_(picture)
{
    setObjectName(QStringLiteral("DlgPngScale"));
    setWindowTitle(QStringLiteral("Масштаб картинки"));
    SpnScale = new QDoubleSpinBox(this);
    SpnScale->setObjectName(QStringLiteral("SpnScale"));
    SpnScale->setAccessibleName(QStringLiteral("Масштаб"));
    // The scale runs from 0.1 to 8 in steps of 0.25, starting at the chart's natural size.
    SpnScale->setRange(0.1, 8);
    SpnScale->setDecimals(2);
    SpnScale->setSingleStep(0.25);
    SpnScale->setValue(1);
    LblSize = new QLabel(this);
    LblSize->setObjectName(QStringLiteral("LblSize"));
    LblSize->setAccessibleName(QStringLiteral("Размер картинки"));
    auto *label = new QLabel(QStringLiteral("&Масштаб:"), this);
    label->setBuddy(SpnScale);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *form = new QFormLayout(this);
    form->addRow(label, SpnScale);
    form->addRow(LblSize);
    form->addRow(buttons);
    // The size label follows every change of scale and is also filled once at the start, so it is
    // never blank.
    auto show = [this] {
        const QSize size = ChartPngSize(picture_, Scale());
        LblSize->setText(QStringLiteral("%1 × %2 точек").arg(size.width()).arg(size.height()));
    };
    connect(SpnScale, &QDoubleSpinBox::valueChanged, this, show);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    show();
}

double TDlgPngScale::Scale() const
{
    // This is the scale the spin box holds when the dialog closes; ActnExportPngExecute reads it
    // only after the dialog is accepted.
    return SpnScale->value();
}
