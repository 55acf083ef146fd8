/*
 * The main window lists the cards of one storage folder with a preview dock, and the same class
 * serves as the modal person picker. Construction builds the actions, then the controls that show
 * them, then FormCreate. FormCreate loads the options and the last sort column, opens the storage,
 * which replays any unfinished save, and reads the list. Selection changes drive both the preview
 * and the enabling of the commands. Commands open editors, trees, charts, checks and merges.
 * Afterwards the window either patches the affected rows, following any renamed folders, or reads
 * the whole list again. Window geometry and column widths go to layout.ini, with a separate group
 * for each mode, and the options are saved on close.
 */
#include "app/ViewerFrm.h"
#include "app/BackupCommand.h"
#include "gedcom/Backup.h"
#include "app/GedcomExportDlg.h"
#include "app/GedcomImportDlg.h"

#include "app/AboutFrm.h"
#include "list/CardList.h"
#include "ui/Accessibility.h"
#include "ui/CardEvents.h"
#include "ui/Dialogs.h"
#include "ui/Progress.h"
#include "ui/Icons.h"
#include "ui/Keyboard.h"
#include "app/OptionsFrm.h"
#include "ui/ShellOps.h"
#include "check/CheckFrm.h"
#include "check/MergeFrm.h"
#include "editor/CardFrm.h"
#include "editor/SectionEvents.h"
#include "frames/CardRemoval.h"
#include "frames/frmshowcard.h"
#include "trees/TreeFrm.h"
#include "charts/ChartFrm.h"
#include "reports/ReportsDlg.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/DisplayText.h"
#include "store/Options.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <QAction>
#include <cerrno>
#include <cstring>
#include <QCloseEvent>
#include <QDockWidget>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <system_error>

namespace {

// How many unreadable cards the message after a load names one by one.
constexpr std::size_t ListedFailures = 10;

// A null hint leaves the tooltip and status tip unset, and a negative image leaves the action
// without an icon.
QAction *MakeAction(QWidget *window, const char *name, const char *caption, const char *hint, int image)
{
    auto *action = new QAction(QString::fromUtf8(caption), window);
    action->setObjectName(QString::fromLatin1(name));
    if (hint) {
        action->setToolTip(QString::fromUtf8(hint));
        action->setStatusTip(QString::fromUtf8(hint));
    }
    if (image >= 0)
        action->setIcon(CommandImage(image));
    // Shortcuts work in both modes, also while the menu bar and tool bar are hidden.
    window->addAction(action);
    // The window owns the action through its parent.
    return action;
}

// The pause after a key in the search field before the list follows: typing
// on within it costs no search step.
constexpr int SearchPause = 150;
// The least width of the "Общее" column when it makes room for the others.
constexpr int MinFirstColumnWidth = 120;

// Window state lives apart from options.ini, whose format the Windows version shares.
QString LayoutFile()
{
    return QString::fromStdString(OptionsFolder() + "layout.ini");
}

// Creates one level of folder; a failure is left for the caller's next step to meet.
void MakeFolder(const std::string &path)
{
    // The error code keeps both calls from throwing; only one level is created, so a missing
    // parent folder makes the creation fail silently.
    std::error_code error;
    if (!std::filesystem::is_directory(path, error))
        std::filesystem::create_directory(path, error);
}

} // namespace

// The order matters: the menus and tool bar take the actions, so the actions must exist before the
// controls, and FormCreate needs the list widgets.
TFrmViewer::TFrmViewer(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmViewer"));
    CreateActions();
    CreateControls();
    FormCreate();
}

TFrmViewer::~TFrmViewer() = default;

void TFrmViewer::CreateActions()
{
    ActnCardAppend = MakeAction(this, "ActnCardAppend", "&Добавить карточку", "Добавить карточку", 0);
    ActnCardAppend->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    ActnCardEdit = MakeAction(this, "ActnCardEdit", "&Редактировать карточку",
                              "Редактировать или посмотреть карточку", 1);
    ActnCardEdit->setShortcut(QKeySequence(Qt::Key_F2));
    ActnCardRemove = MakeAction(this, "ActnCardRemove", "&Убрать из картотеки", "Убрать карточку", 5);
    ActnCardRemove->setShortcut(QKeySequence(Qt::Key_Delete));
    ActnHelpAbout = MakeAction(this, "ActnHelpAbout", "О &программе...", "О программе", 4);
    ActnTreeParents = MakeAction(this, "ActnTreeParents", "Построить дерево &предков...",
                                 "Построить дерево предков (родительское)", 3);
    ActnTreeChildren = MakeAction(this, "ActnTreeChildren", "Построить дерево п&отомков...",
                                  "Построить дерево потомков", 2);
    ActnTreeCheck = MakeAction(this, "ActnTreeCheck", "Про&верить древо...",
                               "Найти односторонние и оборванные связи, круги родства и невозможные даты", -1);
    // A null hint gives this command no tooltip or status tip.
    ActnTreeOptions = MakeAction(this, "ActnTreeOptions", "&Настройки...", nullptr, -1);
    ActnFileImport = MakeAction(this, "ActnFileImport", "&Импорт из GEDCOM...",
                                "Перенести людей и семьи из файла GEDCOM в новое древо", -1);
    ActnFileShowStorage = MakeAction(this, "ActnFileShowStorage", "&Открыть место хранения древа...",
                                     "Перейти к папке хранения древа", 6);
    ActnFileExport = MakeAction(this, "ActnFileExport", "&Экспорт в GEDCOM...",
                                "Записать карточки в файл GEDCOM для другой программы", -1);
    ActnFileRestore = MakeAction(this, "ActnFileRestore", "&Восстановить из копии...",
                                 "Восстановить древо из резервной копии в новую папку", -1);

    ActnChartAncestors = MakeAction(this, "ActnChartAncestors", "&Схема предков...", "Нарисовать схему предков", -1);
    ActnChartDescendants = MakeAction(this, "ActnChartDescendants", "Схема по&томков...", "Нарисовать схему потомков", -1);
    ActnChartHourglass = MakeAction(this, "ActnChartHourglass", "Схема предков &и потомков...",
                                    "Нарисовать схему предков и потомков", -1);
    ActnRospis = MakeAction(this, "ActnRospis", "По&коленная роспись...",
                            "Записать потомков человека по коленам, с номерами, в ODT, PDF или HTML", -1);
    ActnRospisAncestors = MakeAction(this, "ActnRospisAncestors", "Вос&ходящая роспись...",
                                     "Записать предков человека с номерами Соса-Страдоница в ODT, PDF или HTML", -1);
    ActnFileSite = MakeAction(this, "ActnFileSite", "&Сайт семьи...",
                              "Записать в папку сайт семьи, который открывается в любом браузере", -1);
    // The rospis commands act only when exactly one row is selected; its card identifier is passed
    // on.
    connect(ActnRospis, &QAction::triggered, this, [this] {
        if (OneRowSelected())
            MakeRospis(this, storagePath_, RowIdentifier(SelectedRow()), false);
    });
    connect(ActnRospisAncestors, &QAction::triggered, this, [this] {
        if (OneRowSelected())
            MakeRospis(this, storagePath_, RowIdentifier(SelectedRow()), true);
    });
    // The family site covers the whole storage, so it needs no selection.
    connect(ActnFileSite, &QAction::triggered, this, [this] { MakeFamilySite(this, storagePath_); });
    ActnCardsParseSections = MakeAction(this, "ActnCardsParseSections", "Разобрать &сведения из GEDCOM...",
                                        "Превратить строки, записанные в биографии импортом GEDCOM, в события всех карточек",
                                        -1);
    connect(ActnCardsParseSections, &QAction::triggered, this, &TFrmViewer::ActnCardsParseSectionsExecute);
    ActnCardsMerge = MakeAction(this, "ActnCardsMerge", "&Объединить карточки...",
                                "Сделать из двух выбранных карточек одного человека одну", -1);
    connect(ActnCardsMerge, &QAction::triggered, this, &TFrmViewer::ActnCardsMergeExecute);
    connect(ActnChartAncestors, &QAction::triggered, this, &TFrmViewer::ActnChartAncestorsExecute);
    connect(ActnChartDescendants, &QAction::triggered, this, &TFrmViewer::ActnChartDescendantsExecute);
    connect(ActnChartHourglass, &QAction::triggered, this, &TFrmViewer::ActnChartHourglassExecute);

    connect(ActnCardAppend, &QAction::triggered, this, &TFrmViewer::ActnCardAppendExecute);
    connect(ActnCardEdit, &QAction::triggered, this, &TFrmViewer::ActnCardEditExecute);
    connect(ActnCardRemove, &QAction::triggered, this, &TFrmViewer::ActnCardRemoveExecute);
    connect(ActnHelpAbout, &QAction::triggered, this, &TFrmViewer::ActnHelpAboutExecute);
    connect(ActnTreeParents, &QAction::triggered, this, &TFrmViewer::ActnTreeParentsExecute);
    connect(ActnTreeChildren, &QAction::triggered, this, &TFrmViewer::ActnTreeChildrenExecute);
    connect(ActnTreeCheck, &QAction::triggered, this, &TFrmViewer::ActnTreeCheckExecute);
    connect(ActnTreeOptions, &QAction::triggered, this, &TFrmViewer::ActnTreeOptionsExecute);
    connect(ActnFileImport, &QAction::triggered, this, &TFrmViewer::ActnFileImportExecute);
    connect(ActnFileShowStorage, &QAction::triggered, this, &TFrmViewer::ActnFileShowStorageExecute);
    connect(ActnFileExport, &QAction::triggered, this, &TFrmViewer::ActnFileExportExecute);
    connect(ActnFileRestore, &QAction::triggered, this, &TFrmViewer::ActnFileRestoreExecute);
}

void TFrmViewer::CreateControls()
{
    setWindowTitle(QStringLiteral("Фамильное древо"));
    setWindowIcon(ApplicationIcon());
    resize(778, 515);
    CreateMenus();
    CreateToolBar();

    // The search field, the card list, and the picker's buttons under it.
    auto *centre = new QWidget(this);
    auto *centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(0);
    // From top to bottom: the search row, the list taking all spare height (stretch 1), and the
    // picker's buttons.
    centreLayout->addLayout(CreateSearchRow(centre));
    CreateCardList(centre);
    centreLayout->addWidget(LstVw, 1);
    CreatePickerButtons(centre);
    centreLayout->addWidget(PnlBtns);
    setCentralWidget(centre);

    CreatePreview();
    CreateContextMenu();
    CreateStatusBar();

    // Tab moves from the search field to the list, the tool bar, the picker buttons and then the
    // preview.
    setTabOrder(EdtSearch, LstVw);
    setTabOrder(LstVw, TlBr);
    setTabOrder(TlBr, BtnCancel);
    setTabOrder(BtnCancel, BtnNotSelect);
    setTabOrder(BtnNotSelect, BtnSelect);
    setTabOrder(BtnSelect, FrmCrdShw);
    // Connections come last, because they refer to the list, its model and the buttons created
    // above.
    ConnectControls();
}

void TFrmViewer::CreateMenus()
{
    miFile = menuBar()->addMenu(QStringLiteral("&Файл"));
    miFile->setObjectName(QStringLiteral("miFile"));
    miFile->addAction(ActnFileImport);
    miFile->addAction(ActnFileExport);
    miFile->addAction(ActnFileRestore);
    miFile->addSeparator();
    miFile->addAction(ActnFileSite);
    miFile->addSeparator();
    miFile->addAction(ActnFileShowStorage);
    miPerson = menuBar()->addMenu(QStringLiteral("&Карточки"));
    miPerson->setObjectName(QStringLiteral("miPerson"));
    miPerson->addActions({ActnCardAppend, ActnCardEdit, ActnCardRemove});
    miPerson->addSeparator();
    miPerson->addAction(ActnCardsMerge);
    miPerson->addAction(ActnCardsParseSections);
    miTree = menuBar()->addMenu(QStringLiteral("&Древо"));
    miTree->setObjectName(QStringLiteral("miTree"));
    miTree->addActions({ActnTreeParents, ActnTreeChildren});
    miTree->addSeparator();
    miTree->addActions({ActnChartAncestors, ActnChartDescendants, ActnChartHourglass});
    miTree->addSeparator();
    miTree->addActions({ActnRospis, ActnRospisAncestors});
    miTree->addSeparator();
    miTree->addAction(ActnTreeCheck);
    miTree->addSeparator();
    miTree->addAction(ActnTreeOptions);
    // A menu bar shows an item's image instead of its caption: the top-level
    // item is a caption-only stand-in for the command.
    auto *miAbout = menuBar()->addAction(ActnHelpAbout->text());
    miAbout->setObjectName(QStringLiteral("miAbout"));
    miAbout->setToolTip(ActnHelpAbout->toolTip());
    connect(miAbout, &QAction::triggered, ActnHelpAbout, &QAction::trigger);
    connect(ActnHelpAbout, &QAction::enabledChanged, miAbout, &QAction::setEnabled);
    AddMenuBarKey(this, menuBar());
}

void TFrmViewer::CreateToolBar()
{
    // The bar's title is what a screen reader says for it.
    TlBr = addToolBar(QStringLiteral("Панель инструментов"));
    TlBr->setObjectName(QStringLiteral("TlBr"));
    // A fixed, docked bar cannot be moved or torn off, so it never leaves the window.
    TlBr->setMovable(false);
    TlBr->setFloatable(false);
    TlBr->setIconSize(QSize(48, 48));
    TlBr->setToolButtonStyle(Qt::ToolButtonIconOnly);
    TlBr->addActions({ActnCardAppend, ActnCardEdit});
    TlBr->addSeparator();
    TlBr->addActions({ActnTreeParents, ActnTreeChildren});
    TlBr->addSeparator();
    TlBr->addAction(ActnHelpAbout);
    // Every tool button is set to the same square size; separators are skipped.
    for (QAction *action : TlBr->actions())
        if (!action->isSeparator())
            TlBr->widgetForAction(action)->setFixedSize(52, 52);
    NameOverflowButton(TlBr);
    NameOverflowButton(menuBar());
}

QHBoxLayout * TFrmViewer::CreateSearchRow(QWidget *centre)
{
    // Typing does not search at once. Each edit restarts a single-shot timer, and ApplySearch runs
    // only when the pause elapses.
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(4, 4, 4, 4);
    LblSearch = new QLabel(QStringLiteral("&Найти:"), centre);
    LblSearch->setObjectName(QStringLiteral("LblSearch"));
    EdtSearch = new QLineEdit(centre);
    EdtSearch->setObjectName(QStringLiteral("EdtSearch"));
    EdtSearch->setPlaceholderText(QStringLiteral("имя, фамилия, отчество или дата (Ctrl+F)"));
    EdtSearch->setAccessibleName(QStringLiteral("Найти"));
    EdtSearch->setAccessibleDescription(
        QStringLiteral("Показывает только карточки, в которых есть каждое набранное слово"));
    LblSearch->setBuddy(EdtSearch);
    searchRow->addWidget(LblSearch);
    searchRow->addWidget(EdtSearch, 1);
    // Each user edit restarts the timer (textEdited is not emitted for setText or clear); four
    // keys typed 100 ms apart give one search 150 ms after the last one.
    TmrSearch = new QTimer(this);
    TmrSearch->setSingleShot(true);
    TmrSearch->setInterval(SearchPause);
    connect(TmrSearch, &QTimer::timeout, this, &TFrmViewer::ApplySearch);
    connect(EdtSearch, &QLineEdit::textEdited, TmrSearch, qOverload<>(&QTimer::start));
    // The filter passes plain key presses in the field to EdtSearchKeyPress, which handles Escape,
    // Down, PageDown and Enter.
    EdtSearch->installEventFilter(this);
    // The standard Find key focuses the field and selects its text, so typing replaces the last
    // search.
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        EdtSearch->setFocus(Qt::ShortcutFocusReason);
        EdtSearch->selectAll();
    });
    return searchRow;
}

void TFrmViewer::CreateCardList(QWidget *centre)
{
    LstVwModel = new TCardListModel(this);
    LstVw = new QTreeView(centre);
    LstVw->setObjectName(QStringLiteral("LstVw"));
    LstVw->setModel(LstVwModel);
    LstVw->setRootIsDecorated(false);
    LstVw->setItemsExpandable(false);
    LstVw->setUniformRowHeights(true);
    LstVw->setAllColumnsShowFocus(true);
    LstVw->setSelectionBehavior(QAbstractItemView::SelectRows);
    LstVw->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LstVw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view does no sorting itself; a click on the header goes to LstVwColumnClick, which sorts
    // the model.
    LstVw->setSortingEnabled(false);
    LstVw->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = LstVw->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Column -1 means no column is marked until a sort column is known.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    LstVw->setAccessibleName(QStringLiteral("Карточки"));
    // The designed widths, but wide enough for the captions, and the dates
    // and the sex for their longest texts.
    const int textMargin = 4 * (LstVw->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, LstVw) + 1);
    for (int column = 0; column < CardListColumnCount; ++column) {
        // Each column gets the largest of three widths: the model's designed width, the header's
        // size hint for its caption, and, for the date and sex columns, the width of the longest
        // sample text.
        int width = std::max(TCardListModel::ColumnWidth(column), header->sectionSizeHint(column));
        if (column == ColumnBirthday || column == ColumnObit)
            width = std::max(width, LstVw->fontMetrics().horizontalAdvance(QStringLiteral("Сентябрь 0000 года")) + textMargin);
        if (column == ColumnSex)
            width = std::max(width, LstVw->fontMetrics().horizontalAdvance(QStringLiteral("Неизвестно")) + textMargin);
        header->resizeSection(column, width);
    }
    // Resizing any other column re-fits the "Общее" column; resizes of that column itself are
    // ignored, since FitColumns resizes it.
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (column != ColumnDisplay)
            FitColumns();
    });
}

void TFrmViewer::CreatePickerButtons(QWidget *centre)
{
    PnlBtns = new QWidget(centre);
    PnlBtns->setObjectName(QStringLiteral("PnlBtns"));
    // The fixed heights keep the buttons' size when the window is resized; the stretch pushes them
    // to the right.
    PnlBtns->setFixedHeight(47);
    auto *buttons = new QHBoxLayout(PnlBtns);
    buttons->setContentsMargins(1, 1, 1, 1);
    buttons->addStretch(1);
    BtnCancel = new QPushButton(QStringLiteral("Отменить"), PnlBtns);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setFixedSize(160, 45);
    BtnNotSelect = new QPushButton(QStringLiteral("Ничего не выбрать"), PnlBtns);
    BtnNotSelect->setObjectName(QStringLiteral("BtnNotSelect"));
    BtnNotSelect->setFixedSize(160, 45);
    BtnSelect = new QPushButton(QStringLiteral("Выбрать"), PnlBtns);
    BtnSelect->setObjectName(QStringLiteral("BtnSelect"));
    BtnSelect->setFixedSize(144, 45);
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnNotSelect);
    buttons->addWidget(BtnSelect);
}

void TFrmViewer::CreatePreview()
{
    FrmCrdShw = new TPersonCard(this);
    DckCrdShw = new QDockWidget(this);
    DckCrdShw->setObjectName(QStringLiteral("DckCrdShw"));
    // Without the closable feature the preview dock has no close button, and it may only sit on
    // the right.
    DckCrdShw->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    DckCrdShw->setAllowedAreas(Qt::RightDockWidgetArea);
    DckCrdShw->setWidget(FrmCrdShw);
    addDockWidget(Qt::RightDockWidgetArea, DckCrdShw);
    // This gives the preview its designed width on the first start; a saved state restored later
    // replaces it.
    resizeDocks({DckCrdShw}, {209}, Qt::Horizontal);
    // The dock's title follows the card shown in it.
    connect(FrmCrdShw, &TPersonCard::CaptionChanged, DckCrdShw, &QDockWidget::setWindowTitle);
}

void TFrmViewer::CreateContextMenu()
{
    PppMn = new QMenu(this);
    PppMn->setObjectName(QStringLiteral("PppMn"));
    PppMn->addActions({ActnCardAppend, ActnCardEdit, ActnCardRemove});
    PppMn->addSeparator();
    PppMn->addActions({ActnTreeParents, ActnTreeChildren});
    PppMn->addSeparator();
    PppMn->addActions({ActnChartAncestors, ActnChartDescendants, ActnChartHourglass});
    PppMn->addActions({ActnRospis, ActnRospisAncestors});
    // The request comes in viewport coordinates, so it is mapped from the viewport to global
    // coordinates for the popup.
    connect(LstVw, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PppMn->popup(LstVw->viewport()->mapToGlobal(pos)); });
    AddContextMenuKeys(LstVw, [this](const QPoint &global) { PppMn->popup(global); });
    // The list's own key presses go to eventFilter, which turns Enter into the double-click
    // command.
    LstVw->installEventFilter(this);
}

void TFrmViewer::CreateStatusBar()
{
    LblCount = new QLabel(this);
    LblCount->setObjectName(QStringLiteral("LblCount"));
    statusBar()->addPermanentWidget(LblCount);
    statusBar()->setSizeGripEnabled(true);
}

void TFrmViewer::ConnectControls()
{
    connect(LstVw->header(), &QHeaderView::sectionClicked, this, &TFrmViewer::LstVwColumnClick);
    // A selected row yields one index per column; counting only column 0 handles each row once.
    connect(LstVw->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                // First: the preview may fail to read the card, and the
                // commands must follow the selection all the same.
                UpdateActions();
                for (const QModelIndex &index : deselected.indexes())
                    if (index.column() == 0)
                        LstVwSelectItem(index.row(), false);
                for (const QModelIndex &index : selected.indexes())
                    if (index.column() == 0)
                        LstVwSelectItem(index.row(), true);
            });
    // Resets, insertions and removals can change the selection without a selectionChanged signal,
    // so each of them also updates the commands; the count also follows layout changes caused by
    // sorting.
    connect(LstVwModel, &QAbstractItemModel::modelReset, this, &TFrmViewer::UpdateActions);
    connect(LstVwModel, &QAbstractItemModel::rowsRemoved, this, &TFrmViewer::UpdateActions);
    connect(LstVwModel, &QAbstractItemModel::rowsInserted, this, &TFrmViewer::UpdateActions);
    connect(LstVwModel, &QAbstractItemModel::modelReset, this, &TFrmViewer::UpdateCount);
    connect(LstVwModel, &QAbstractItemModel::layoutChanged, this, &TFrmViewer::UpdateCount);
    connect(LstVwModel, &QAbstractItemModel::rowsInserted, this, &TFrmViewer::UpdateCount);
    connect(LstVwModel, &QAbstractItemModel::rowsRemoved, this, &TFrmViewer::UpdateCount);
    // The viewport's resizes re-fit the first column, and its double clicks open the card.
    LstVw->viewport()->installEventFilter(this);
    LstVw->setFocus();

    // Removals made from any window, including the picker or an editor, reach this list as well.
    connect(&TCardEvents::Instance(), &TCardEvents::CardRemoved, this, &TFrmViewer::CardRemoved);

    // Each picker button closes the window with its result, which ShowModal returns.
    connect(BtnSelect, &QPushButton::clicked, this, [this] { EndModal(ModalResultSelect); });
    connect(BtnNotSelect, &QPushButton::clicked, this, [this] { EndModal(ModalResultNotSelect); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { EndModal(ModalResultCancel); });
}

void TFrmViewer::FormCreate()
{
    const std::string optionsFolder = OptionsFolder();
    // The per-user data folder itself may be missing on a fresh account.
    std::error_code error;
    // The error is ignored; LoadOptions and SaveOptions later report any trouble with the folder.
    std::filesystem::create_directories(optionsFolder, error);

    // The start values come before LoadOptions. A "MyFamily" folder next to the executable becomes
    // the storage if it exists; otherwise the path is empty, which means the default under the
    // options folder. Saved options replace these values.
    const std::string candidate = ExecutableFolder() + "MyFamily";
    Options.Path = std::filesystem::is_directory(candidate, error) ? candidate : std::string();
    Options.AutoRename = false;
    Options.Template = std::string(DefaultTemplate);
    try {
        LoadOptions(Options);
    } catch (const TStoreError &failure) {
        // The window still opens, with the start values, on the storage they give.
        ShowError(this, QString::fromUtf8(failure.what()));
    }

    // The last sort column, applied from the first load on.
    const int sortColumn = QSettings(LayoutFile(), QSettings::IniFormat).value(QStringLiteral("List/SortColumn"), -1).toInt();
    if (sortColumn >= 0 && sortColumn < CardListColumnCount)
        sortColumn_ = sortColumn;

    // The storage is opened before the list is read, and the mode is set last so that
    // UpdateActions sees a loaded list.
    SetStoragePath(Options.Path);
    LoadCardList();
    SetPickerMode(false);
}

void TFrmViewer::FormClose()
{
    // First: the options may fail to be written, and the layout need not follow.
    SaveLayout();
    SaveOptions(Options);
    ClearCardList();
}

// Closing the picker also arrives here, through EndModal or the window's close button.
void TFrmViewer::closeEvent(QCloseEvent *event)
{
    // Ending the modal loop first: it must end even when writing the options fails.
    if (modalLoop_)
        modalLoop_->quit();
    // Backups are made only when the main window closes, never when the picker does.
    if (!pickerMode_)
        BackUpOnClose(this, storagePath_);
    FormClose();
    QMainWindow::closeEvent(event);
}

// The layout is restored once, on the first show, when the window has a real size and screen.
void TFrmViewer::showEvent(QShowEvent *event)
{
    if (!centred_) {
        // centred_ also tells SaveLayout that there is a shown layout to keep.
        centred_ = true;
        RestoreLayout();
    }
    QMainWindow::showEvent(event);
}

namespace {

// Separate groups let the picker and the main window keep their own geometry and column widths.
QString LayoutGroup(bool pickerMode)
{
    return pickerMode ? QStringLiteral("Picker") : QStringLiteral("Viewer");
}

} // namespace

void TFrmViewer::SaveLayout()
{
    // A window never shown has no layout of its own to keep.
    if (!centred_)
        return;
    QSettings settings(LayoutFile(), QSettings::IniFormat);
    settings.beginGroup(LayoutGroup(pickerMode_));
    settings.setValue(QStringLiteral("Geometry"), saveGeometry());
    settings.setValue(QStringLiteral("State"), saveState());
    QStringList widths;
    for (int column = 0; column < CardListColumnCount; ++column)
        widths << QString::number(LstVw->header()->sectionSize(column));
    settings.setValue(QStringLiteral("Columns"), widths.join(QLatin1Char(',')));
    settings.endGroup();
    // The sort column is stored outside the mode group, so both modes share it; it is stored only
    // after some column has been chosen.
    if (sortColumn_ >= 0)
        settings.setValue(QStringLiteral("List/SortColumn"), sortColumn_);
    settings.sync();
}

void TFrmViewer::RestoreLayout()
{
    QSettings settings(LayoutFile(), QSettings::IniFormat);
    settings.beginGroup(LayoutGroup(pickerMode_));
    const QStringList widths = settings.value(QStringLiteral("Columns")).toString().split(QLatin1Char(','));
    // A stored list with a different column count is ignored entirely, so the designed widths
    // stay.
    if (widths.size() == CardListColumnCount) {
        // The "Общее" column takes what the others leave (FitColumns).
        for (int column = 1; column < CardListColumnCount; ++column) {
            const int width = widths[column].toInt();
            if (width > 0)
                LstVw->header()->resizeSection(column, width);
        }
    }
    restoreState(settings.value(QStringLiteral("State")).toByteArray());
    // restoreGeometry returns false when nothing was saved, which means a first start.
    if (!restoreGeometry(settings.value(QStringLiteral("Geometry")).toByteArray())) {
        // First start: the designed size, centred on the desktop.
        if (QScreen *desktop = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(desktop->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    // After the others are restored, the first column takes whatever width remains.
    FitColumns();
}

void TFrmViewer::FitColumns()
{
    // The guard stops re-entry while the first column is being resized, since that resize emits
    // signals that lead back here.
    if (fitting_)
        return;
    fitting_ = true;
    QHeaderView *header = LstVw->header();
    int others = 0;
    for (int column = 1; column < CardListColumnCount; ++column)
        others += header->sectionSize(column);
    // For example, a 700-pixel viewport with 450 pixels of other columns gives 250. If the others
    // take 650, the column is held at 120, and the columns then run past the viewport.
    header->resizeSection(ColumnDisplay, std::max(MinFirstColumnWidth, LstVw->viewport()->width() - others));
    fitting_ = false;
}

bool TFrmViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LstVw->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    if (watched == EdtSearch && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only keys without modifiers, or from the keypad, are considered; a key that
        // EdtSearchKeyPress does not use still reaches the field.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)
            if (EdtSearchKeyPress(key->key()))
                return true;
    }
    if (watched == LstVw && event->type() == QEvent::KeyPress) {
        // Enter on a row does what a double click does: opens the card (or picks the person).
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)) {
            LstVwDblClick();
            return true;
        }
    }
    // A left double click on the rows is consumed here, so the view does no processing of its own
    // for it.
    if (watched == LstVw->viewport() && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        LstVwDblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

QMenu *TFrmViewer::createPopupMenu()
{
    // No menu for hiding the tool bar or the preview.
    return nullptr;
}

void TFrmViewer::SetStoragePath(const std::string &path)
{
    // An empty path means the default folder "MyFamily" inside the options folder.
    storagePath_ = path.empty() ? OptionsFolder() + "MyFamily" : path;
    // Only the default folder is made without asking: a chosen one that is
    // missing may be on a disk that is not plugged in, and a folder made in
    // its place would take the cards the user adds.
    if (path.empty())
        MakeFolder(storagePath_);
    // A save cut short (the program killed, the power gone) is finished
    // before any card is read.
    try {
        // A failed replay is shown, and the storage is still opened, so the window stays usable.
        ReplayJournal(storagePath_);
    } catch (const TStoreError &failure) {
        ShowError(this, QString::fromUtf8(failure.what()));
    }
    UpdateTitle();
}

void TFrmViewer::OpenStorage(const std::string &path)
{
    // Reopening the same folder keeps the selection and the search text; only a real change of
    // folder clears them.
    const std::string before = storagePath_;
    SetStoragePath(path);
    if (storagePath_ != before) {
        // Nothing of the family shown before stays: not its selected person
        // in the preview, nor the words searched for in it.
        selectedId_.clear();
        TmrSearch->stop();
        EdtSearch->clear();
        ClearCardList();
        LstVwModel->SetSearch({});
    }
    // The list is read again in both cases, and the preview then follows the selected card, or
    // shows nobody.
    LoadCardList();
    RefreshPreview();
}

void TFrmViewer::UpdateTitle()
{
    // The picker keeps the caption its caller gives it.
    if (pickerMode_)
        return;
    const std::filesystem::path storage(storagePath_);
    // A trailing separator leaves an empty filename, so the parent is used instead;
    // "/data/Family/" gives "Family".
    const std::string name = (storage.has_filename() ? storage : storage.parent_path()).filename().string();
    setWindowTitle(name.empty() ? QStringLiteral("Фамильное древо")
                                : QStringLiteral("%1 — Фамильное древо").arg(QString::fromStdString(name)));
}

// Keeps asking until the folder opens or the user cancels, and returns true only when the folder
// can be opened.
bool TFrmViewer::CheckStorageFolder()
{
    for (;;) {
        // opendir tests that the folder can really be read, not only that it exists; errno is
        // taken right after a failure so the message can give the reason.
        if (DIR *dir = ::opendir(storagePath_.c_str())) {
            ::closedir(dir);
            return true;
        }
        const int error = errno;
        const QString folder = QString::fromStdString(storagePath_);
        std::error_code ec;
        // "Create" is offered only when the folder is missing; a folder that exists but cannot be
        // opened can only be replaced.
        const bool missing = !std::filesystem::exists(storagePath_, ec);
        QStringList choices;
        if (missing)
            choices << QStringLiteral("Создать её");
        choices << QStringLiteral("Выбрать другую...") << QStringLiteral("Отмена");
        const QString text =
            missing ? QStringLiteral("Папка картотеки \"%1\" не найдена: может быть, диск с ней не подключён, "
                                     "или папку переместили.\n\nСоздать её пустой или выбрать другую папку?")
                          .arg(folder)
                    : QStringLiteral("Папку картотеки \"%1\" не удалось открыть (%2).\n\nВыбрать другую папку?")
                          .arg(folder, QString::fromStdString(ErrorReason(error)));
        const int choice = AskChoice(this, text, choices);
        // A negative choice, meaning the question was closed, counts as "Отмена".
        if (choice < 0 || choices[choice] == QStringLiteral("Отмена"))
            return false;
        if (choices[choice] == QStringLiteral("Создать её")) {
            // A failed create is reported, and the loop asks again.
            std::filesystem::create_directories(storagePath_, ec);
            if (ec)
                ShowError(this, QStringLiteral("Не удалось создать папку \"%1\".").arg(folder));
        } else {
            const QString chosen = ChooseFolder(this, QStringLiteral("Выберите папку картотеки"));
            // A cancelled chooser goes back to the same question rather than ending the check.
            if (chosen.isEmpty())
                continue;
            // The chosen folder becomes the saved custom path. A failure to save is reported, but
            // the folder is still used in memory.
            Options.Path = chosen.toStdString();
            try {
                SaveOptions(Options);
            } catch (const TStoreError &failure) {
                ShowError(this, QString::fromUtf8(failure.what()));
            }
            SetStoragePath(Options.Path);
        }
        // Once a folder exists, the list and preview are refreshed for it, and the next pass
        // confirms it can be opened.
        if (std::filesystem::is_directory(storagePath_, ec)) {
            LoadCardList();
            RefreshPreview();
        }
    }
}

void TFrmViewer::ClearCardList()
{
    LstVwModel->Clear();
}

void TFrmViewer::LoadCardList()
{
    ClearCardList();
    std::vector<std::string> names = ListCardFolders(storagePath_);
    std::vector<TCardRow> rows;
    rows.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        rows.emplace_back(std::move(names[i]), std::uint32_t(i));
    // The rows are filled from their cards on a number of threads chosen for the row count; the
    // names of cards that could not be read are returned and reported below.
    const std::vector<std::string> failures = RefreshCardRows(storagePath_, rows, CardListThreads(rows.size()));
    LstVwModel->SetRows(std::move(rows));
    // The header's sort mark must not lie after a reload.
    if (sortColumn_ >= 0) {
        // The saved sort is applied again, because fresh rows come in listing order.
        LstVwModel->Sort(sortColumn_);
        LstVw->header()->setSortIndicator(sortColumn_, Qt::AscendingOrder);
    }
    memoPrimer_.Start(storagePath_);
    ReportUnreadableCards(failures);
}

void TFrmViewer::ReportUnreadableCards(const std::vector<std::string> &failures)
{
    if (failures.empty())
        return;
    // At most ListedFailures names are listed one by one; 13 failures give 10 names and then "и
    // ещё 3."
    QString text = QStringLiteral("Не удалось прочитать карточки (%1), они показаны пустыми:").arg(failures.size());
    for (std::size_t i = 0; i < failures.size() && i < ListedFailures; ++i)
        text += QLatin1Char('\n') + QString::fromUtf8(failures[i]);
    if (failures.size() > ListedFailures)
        text += QStringLiteral("\nи ещё %1.").arg(failures.size() - ListedFailures);
    ShowError(this, text);
}

int TFrmViewer::RowCount() const
{
    // Counts only the rows the search leaves visible; TotalRowCount counts all rows.
    return LstVwModel->Count();
}

int TFrmViewer::TotalRowCount() const
{
    return LstVwModel->TotalCount();
}

void TFrmViewer::UpdateCount()
{
    const int shown = LstVwModel->Count(), total = LstVwModel->TotalCount();
    // For example, 5 rows matching a search out of 120 gives "Показано 5 из 120".
    LblCount->setText(shown == total ? QStringLiteral("Карточек: %1").arg(total)
                                     : QStringLiteral("Показано %1 из %2").arg(shown).arg(total));
}

bool TFrmViewer::OneRowSelected() const
{
    return LstVw->selectionModel()->selectedRows().size() == 1;
}

int TFrmViewer::SelectedRow() const
{
    const QModelIndexList rows = LstVw->selectionModel()->selectedRows();
    // Returns -1 when nothing is selected; with several rows selected, it gives the first in the
    // selection model's list.
    return rows.isEmpty() ? -1 : rows.first().row();
}

std::string TFrmViewer::RowIdentifier(int row) const
{
    // A row out of range gives an empty identifier, which the callers treat as "no card".
    if (row < 0 || row >= LstVwModel->Count())
        return {};
    return std::string(LstVwModel->Row(row).Identifier());
}

TPersonRecord TFrmViewer::RowRecord(int row) const
{
    // Reads the card from disk, so the editor starts from what is stored, not from the row's
    // cached text.
    return LoadPerson(RowIdentifier(row), storagePath_);
}

void TFrmViewer::FillRow(int row, const TPersonRecord &record)
{
    LstVwModel->Replace(row, MakeCardRow(storagePath_, record));
}

int TFrmViewer::AppendRow(const TPersonRecord &record)
{
    return LstVwModel->Append(MakeCardRow(storagePath_, record));
}

void TFrmViewer::RefreshRow(int row, const std::string &identifier)
{
    FillRow(row, LoadPerson(identifier, storagePath_));
}

void TFrmViewer::RefreshAllRows()
{
    // Every row is read again from its card; cards that cannot be read are reported as after a
    // load.
    ReportUnreadableCards(LstVwModel->RefreshAll(storagePath_));
}

void TFrmViewer::SetPickerMode(bool on)
{
    pickerMode_ = on;
    // The picker hands back one card; the list of the main window selects two for a merge.
    LstVw->setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    // The picker shows its three buttons and hides the tool bar, the menu bar and its menus.
    PnlBtns->setVisible(on);
    TlBr->setVisible(!on);
    menuBar()->setVisible(!on);
    for (QMenu *menu : {miFile, miPerson, miTree})
        menu->menuAction()->setVisible(!on);
    UpdateTitle();
    // The actions stay on the window in both modes, so their shortcuts still work in the picker;
    // the enabling rules decide which of them act there.
    UpdateActions();
}

// A QMainWindow has no exec of its own, so this runs a local event loop. closeEvent quits it
// through modalLoop_.
int TFrmViewer::ShowModal()
{
    modalResult_ = ModalResultNone;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    modalLoop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    // The result set by EndModal is returned; closing the window any other way leaves
    // ModalResultNone.
    return modalResult_;
}

void TFrmViewer::EndModal(int result)
{
    modalResult_ = result;
    // close() leads to closeEvent, which quits the local loop and saves the layout and options.
    close();
}

// ---------------------------------------------------------------------------
// The card list
// ---------------------------------------------------------------------------

void TFrmViewer::LstVwColumnClick(int column)
{
    // The cards are read again before sorting, so the order follows the cards as they are now
    // rather than stale row text.
    sortColumn_ = column;
    RefreshAllRows();
    LstVwModel->Sort(sortColumn_);
    // Always ascending: the header's own flip on a second click is undone.
    LstVw->header()->setSortIndicator(sortColumn_, Qt::AscendingOrder);
}

void TFrmViewer::LstVwSelectItem(int row, bool selected)
{
    // Deselection does nothing, so the preview keeps the last card until another row is selected.
    if (!selected)
        return;
    selectedId_ = RowIdentifier(row);
    FrmCrdShw->SetStoragePath(storagePath_);
    FrmCrdShw->ShowPerson(selectedId_);
}

void TFrmViewer::ApplySearch()
{
    // Stopping the timer keeps a pending search from running again after this one.
    TmrSearch->stop();
    LstVwModel->SetSearch(EdtSearch->text().toStdString());
    // The filter may hide selected rows, so the commands are enabled again from the new selection.
    UpdateActions();
    // The view scrolls to the current row if it is still shown, and otherwise to the top.
    const QModelIndex current = LstVw->currentIndex();
    if (current.isValid())
        LstVw->scrollTo(current);
    else
        LstVw->scrollToTop();
}

bool TFrmViewer::EdtSearchKeyPress(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        // With an empty field, Escape is not used here and goes on to the field and the window.
        if (EdtSearch->text().isEmpty())
            return false;
        EdtSearch->clear();
        ApplySearch();
        return true;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        // Any search still waiting for its pause is applied at once before focus moves to the
        // list.
        ApplySearch();
        LstVw->setFocus(Qt::OtherFocusReason);
        // Onto the first row shown, unless one of them is selected already.
        if (SelectedRow() < 0 && RowCount() > 0)
            LstVw->setCurrentIndex(LstVwModel->index(0, 0));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ApplySearch();
        // Setting the current index also selects that row; the second check covers an empty list,
        // where nothing can be selected.
        if (SelectedRow() < 0 && RowCount() > 0)
            LstVw->setCurrentIndex(LstVwModel->index(0, 0));
        if (SelectedRow() < 0)
            return true;
        // In the picker, Enter picks the person; in the main window, it opens the card for
        // editing.
        if (pickerMode_)
            EndModal(ModalResultSelect);
        else
            ActnCardEditExecute();
        return true;
    default:
        return false;
    }
}

void TFrmViewer::LstVwDblClick()
{
    // In the picker, a double click always ends with the select result; in the main window, it
    // opens the card only when a row is selected.
    if (pickerMode_)
        EndModal(ModalResultSelect);
    else if (SelectedRow() >= 0)
        ActnCardEditExecute();
}

// ---------------------------------------------------------------------------
// Enabling rules
// ---------------------------------------------------------------------------

void TFrmViewer::UpdateActions()
{
    // Each rule reads the current selection and mode, so this is called after every change to
    // either.
    ActnCardAppendUpdate();
    ActnCardEditUpdate();
    ActnCardRemoveUpdate();
    ActnTreeParentsUpdate();
    ActnTreeChildrenUpdate();
    ActnChartsUpdate();
    ActnTreeCheckUpdate();
    ActnCardsMergeUpdate();
    // The picker is opened from a card being edited: no other family comes in then.
    ActnFileImport->setEnabled(!pickerMode_);
    ActnFileRestore->setEnabled(!pickerMode_);
}

void TFrmViewer::ActnCardAppendUpdate()
{
    ActnCardAppend->setEnabled(!pickerMode_);
}

void TFrmViewer::ActnCardEditUpdate()
{
    ActnCardEdit->setEnabled(OneRowSelected() && !pickerMode_);
}

void TFrmViewer::ActnCardRemoveUpdate()
{
    // Removal stays enabled in the picker as well, and needs only a single selected row.
    ActnCardRemove->setEnabled(OneRowSelected());
}

void TFrmViewer::ActnTreeParentsUpdate()
{
    ActnTreeParents->setEnabled(OneRowSelected());
}

void TFrmViewer::ActnTreeChildrenUpdate()
{
    ActnTreeChildren->setEnabled(OneRowSelected());
}

void TFrmViewer::ActnChartsUpdate()
{
    for (QAction *action : {ActnChartAncestors, ActnChartDescendants, ActnChartHourglass, ActnRospis,
                            ActnRospisAncestors})
        action->setEnabled(OneRowSelected());
}

void TFrmViewer::ActnCardsMergeUpdate()
{
    // A merge needs exactly two selected rows, which only the main window's extended selection
    // allows.
    ActnCardsMerge->setEnabled(!pickerMode_ && LstVw->selectionModel()->selectedRows().size() == 2);
}

void TFrmViewer::ActnTreeCheckUpdate()
{
    ActnTreeCheck->setEnabled(!pickerMode_);
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void TFrmViewer::ActnCardRemoveExecute()
{
    if (!OneRowSelected())
        return;
    // The row goes when the removal is announced (CardRemoved), in this
    // window and in every other one that lists the card.
    RemoveCardAsked(this, storagePath_, RowIdentifier(SelectedRow()));
}

void TFrmViewer::CardRemoved(const std::string &storagePath, const std::string &identifier)
{
    // Removals in another storage do not concern this list.
    if (storagePath != storagePath_)
        return;
    // Going backwards keeps the rows still to be checked from shifting when a row is removed;
    // every row with this identifier is removed.
    for (int row = RowCount() - 1; row >= 0; --row) {
        if (LstVwModel->Row(row).Identifier() != identifier)
            continue;
        // The view would otherwise select the next row, and with it change
        // the preview; after a removal no row is selected.
        if (SelectedRow() == row)
            LstVw->selectionModel()->clear();
        LstVwModel->Remove(row);
    }
    // Clearing the identifier makes the preview show nobody instead of a card that no longer
    // exists.
    if (selectedId_ == identifier)
        selectedId_.clear();
    // The card shown may have named the removed one.
    RefreshPreview();
}

void TFrmViewer::RefreshPreview()
{
    FrmCrdShw->SetStoragePath(storagePath_);
    std::error_code ec;
    const std::string folder = CardFolderPath(storagePath_, selectedId_);
    // The preview shows nobody when no card is selected, when the identifier gives no folder path,
    // or when that folder is no longer a directory.
    if (selectedId_.empty() || folder.empty() || !std::filesystem::is_directory(folder, ec))
        FrmCrdShw->ShowNobody();
    else
        FrmCrdShw->ShowPerson(selectedId_);
}

void TFrmViewer::ActnHelpAboutExecute()
{
    TFrmAbout about(this);
    about.exec();
}

void TFrmViewer::ActnFileImportExecute()
{
    // An empty result from the import, meaning cancelled, failed or declined, leaves the current
    // storage open.
    OpenNewStorage(ImportFromGedcom(this, storagePath_, Options.Template));
}

void TFrmViewer::ActnFileRestoreExecute()
{
    OpenNewStorage(RestoreFromBackup(this, storagePath_));
}

void TFrmViewer::OpenNewStorage(const std::string &storage)
{
    // An empty storage means nothing to open.
    if (storage.empty())
        return;
    // The new family is opened as the options dialog opens another folder.
    Options.Path = storage;
    // A save failure is held until the new storage is open, so the message appears over the new
    // list.
    QString saveFailure;
    try {
        SaveOptions(Options);
    } catch (const TStoreError &failure) {
        saveFailure = QString::fromUtf8(failure.what());
    }
    OpenStorage(Options.Path);
    if (!saveFailure.isEmpty())
        ShowError(this, saveFailure);
}

void TFrmViewer::ActnFileShowStorageExecute()
{
    ShellExploreFolder(this, storagePath_ + "/");
}

void TFrmViewer::ActnFileExportExecute()
{
    // The selected person is passed only when exactly one row is selected; otherwise the
    // identifier is empty.
    ExportToGedcom(this, storagePath_, OneRowSelected() ? RowIdentifier(SelectedRow()) : std::string());
}

void TFrmViewer::ActnCardAppendExecute()
{
    // Never silently nothing: a missing storage folder is said, and can be
    // made or replaced here.
    if (!CheckStorageFolder())
        return;
    TPersonRecord record;
    NewPersonRecord(record);
    // A new row is added only when the card was created.
    if (NewCard(storagePath_, record, PickPerson, this))
        AppendRow(record);
}

void TFrmViewer::ActnCardEditExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    TPersonRecord record = RowRecord(row);
    // Kept before editing, because a saved card may come back with a new identifier when its
    // folder is renamed.
    const std::string opened = record.Identifier;
    if (!EditCard(storagePath_, record, PickPerson, this))
        return;
    // The row may have moved or gone while the editor was open (a card
    // removed from its picker): it is found again by the card it shows.
    for (int r = 0; r < RowCount(); ++r)
        if (LstVwModel->Row(r).Identifier() == opened) {
            FillRow(r, record);
            break;
        }
    // The preview follows the card under its new identifier if the edited card was the one shown.
    if (selectedId_ == opened) {
        selectedId_ = record.Identifier;
        RefreshPreview();
    }
}

namespace {

// Opens the tree window over the window for one card and waits until it closes.
void ShowTree(TFrmViewer &window, TCardListModel &rows, const std::string &storagePath,
              const std::string &identifier, TTreeKind kind)
{
    // The tree's card editor uses PickPerson, so choosing a relative there opens this window in
    // picker mode.
    TFrmTree tree(CardEditorWith(PickPerson), &window);
    // Its charts; a card renamed there is found by the tree under the new name.
    const auto saved = [&tree](const std::string &oldId, const TPersonRecord &record) {
        tree.NoteRenamed(oldId, record.Identifier);
    };
    // The three chart commands are offered inside the tree window; each opens ShowChart over the
    // tree window for the person chosen there, and reports renames back to the tree.
    for (const auto &[action, chart] : {std::pair{window.ActnChartAncestors, TChartKind::Ancestors},
                                        std::pair{window.ActnChartDescendants, TChartKind::Descendants},
                                        std::pair{window.ActnChartHourglass, TChartKind::Hourglass}})
        tree.AddTreeCommand(action->text(), [&window, saved, chart](QWidget *owner, const std::string &id) {
            window.ShowChart(owner, id, chart, saved);
        });
    const QString caption = kind == TTreeKind::Parents ? QStringLiteral("Древо предков. ") : QStringLiteral("Древо потомков. ");
    tree.setWindowTitle(caption + QString::fromStdString(PersonDisplayName(storagePath, identifier)));
    if (kind == TTreeKind::Parents)
        tree.BuildParentsTree(storagePath, identifier);
    else
        tree.BuildChildrenTree(storagePath, identifier);
    // exec() blocks until the tree window closes, and the identifiers are updated only after that.
    tree.exec();

    // Cards whose folders were renamed from the tree window: their rows keep
    // what they show until the list is read again, but they must name the
    // folders as they are now, or that reading, an edit or a removal would
    // look for a folder that is gone.
    // The rows a search hides too.
    for (std::size_t row = 0; row < rows.AllRows().size(); ++row) {
        const std::string_view old = rows.AllRows()[row].Identifier();
        const std::string current = tree.Tree().CurrentIdentifier(std::string(old));
        if (current != old)
            rows.SetIdentifier(row, current);
    }
}

} // namespace

void TFrmViewer::ActnTreeParentsExecute()
{
    if (OneRowSelected())
        ShowTree(*this, *LstVwModel, storagePath_, RowIdentifier(SelectedRow()), TTreeKind::Parents);
}

void TFrmViewer::ActnTreeChildrenExecute()
{
    if (OneRowSelected())
        ShowTree(*this, *LstVwModel, storagePath_, RowIdentifier(SelectedRow()), TTreeKind::Children);
}

void TFrmViewer::ShowChart(QWidget *owner, const std::string &identifier, TChartKind kind,
                           const std::function<void(const std::string &, const TPersonRecord &)> &saved)
{
    TChartServices services;
    services.EditCard = CardEditorWith(PickPerson);
    // Choosing a person in the chart selects that card's row in this list.
    services.SelectPerson = [this](const std::string &id) { SelectIdentifier(id); };
    // The card's row shows the saved card under its folder's name now.
    services.CardSaved = [this, saved](const std::string &oldId, const TPersonRecord &record) {
        // The rows a search hides too: their identifiers must follow a rename.
        const std::string oldFolder = CardFolderPath(storagePath_, oldId);
        // Rows are matched by their folder path rather than by the raw identifier, and the hidden
        // rows are rewritten too.
        for (std::size_t row = 0; row < LstVwModel->AllRows().size(); ++row)
            if (CardFolderPath(storagePath_, std::string(LstVwModel->AllRows()[row].Identifier())) == oldFolder)
                LstVwModel->ReplaceInAll(row, MakeCardRow(storagePath_, record));
        // When no callback is given, only this list is updated.
        if (saved)
            saved(oldId, record);
    };
    TFrmChart chart(std::move(services), owner);
    chart.ShowChart(storagePath_, identifier, kind);
    chart.exec();
}

void TFrmViewer::SelectIdentifier(const std::string &identifier)
{
    // A card the search hides is shown again with every other.
    const auto &all = LstVwModel->AllRows();
    // An identifier missing from every row leaves the search as it is and selects nothing.
    const bool listed = std::any_of(all.begin(), all.end(), [&](const TCardRow &row) { return row.Identifier() == identifier; });
    // The search is cleared only when it hides the wanted card, so a card that is already visible
    // keeps the filter.
    if (listed && !EdtSearch->text().isEmpty()) {
        bool shown = false;
        for (int row = 0; row < RowCount() && !shown; ++row)
            shown = RowIdentifier(row) == identifier;
        if (!shown) {
            EdtSearch->clear();
            ApplySearch();
        }
    }
    for (int row = 0; row < RowCount(); ++row)
        if (RowIdentifier(row) == identifier) {
            const QModelIndex index = LstVwModel->index(row, 0);
            // Any earlier selection is replaced, which in turn updates the preview and the
            // commands.
            LstVw->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            LstVw->setCurrentIndex(index);
            LstVw->scrollTo(index);
            return;
        }
}

void TFrmViewer::ActnChartAncestorsExecute()
{
    if (OneRowSelected())
        ShowChart(this, RowIdentifier(SelectedRow()), TChartKind::Ancestors);
}

void TFrmViewer::ActnChartDescendantsExecute()
{
    if (OneRowSelected())
        ShowChart(this, RowIdentifier(SelectedRow()), TChartKind::Descendants);
}

void TFrmViewer::ActnChartHourglassExecute()
{
    if (OneRowSelected())
        ShowChart(this, RowIdentifier(SelectedRow()), TChartKind::Hourglass);
}

void TFrmViewer::ActnTreeCheckExecute()
{
    if (pickerMode_)
        return;
    // Repairs and edits from the check window may rename and rewrite any
    // card: the list is read again rather than patched.
    if (ExecuteTreeCheck(storagePath_, CardEditorWith(PickPerson), this))
        LoadCardList();
}

void TFrmViewer::ActnCardsMergeExecute()
{
    const QModelIndexList rows = LstVw->selectionModel()->selectedRows();
    if (pickerMode_ || rows.size() != 2)
        return;
    // The window shows which card stays and can swap them.
    if (ExecuteMergeCards(this, storagePath_, RowIdentifier(rows[0].row()), RowIdentifier(rows[1].row())))
        LoadCardList();
}

void TFrmViewer::ActnCardsParseSectionsExecute()
{
    if (pickerMode_)
        return;
    if (!AskYesNo(this, QStringLiteral("Превратить строки, которые импорт GEDCOM записал в биографии карточек, "
                                       "в события? Строки, которые не удастся разобрать, останутся в биографии; "
                                       "остальной текст биографий не изменится.")))
        return;
    TSectionsResult result;
    // The whole storage is processed under a progress dialog, and the result is copied out of the
    // callback.
    RunWithProgress(this, QStringLiteral("Разбор сведений из GEDCOM..."), [&](const TProgressReport &report) {
        result = EventsFromAllSections(storagePath_, report);
    });
    // Places and archive ciphers are found by the search from now on.
    RefreshAllRows();
    QString text = QStringLiteral("Изменено карточек: %1. Событий: %2; строк разобрано: %3, оставлено в биографиях: %4.")
                       .arg(result.Cards)
                       .arg(result.Lines.Events)
                       .arg(result.Lines.Taken)
                       .arg(result.Lines.Kept);
    // At most ListedFailures failure lines are added to the summary.
    for (std::size_t i = 0; i < result.Failures.size() && i < ListedFailures; ++i)
        text += QLatin1Char('\n') + QString::fromStdString(result.Failures[i]);
    ShowInformation(this, text);
}

void TFrmViewer::ActnTreeOptionsExecute()
{
    // OK or Cancel: the options are written and the list is read again either way.
    gedcom::TBackupOptions backup = gedcom::LoadBackupOptions();
    const bool accepted = ExecuteOptionsDialog(Options, this, &backup);
    QString saveFailure;
    try {
        SaveOptions(Options);
        // The backup options are saved only on OK; the main options are written in either case.
        if (accepted)
            gedcom::SaveBackupOptions(backup);
    } catch (const TStoreError &failure) {
        saveFailure = QString::fromUtf8(failure.what());
    }
    // The list follows the options in memory even when they could not be written.
    OpenStorage(Options.Path);
    if (!saveFailure.isEmpty())
        ShowError(this, saveFailure);
    // The folder now in use is checked, so a missing or unreadable one is raised right away.
    CheckStorageFolder();
}

// ---------------------------------------------------------------------------
// The person picker
// ---------------------------------------------------------------------------

bool PickPerson(QWidget *owner, std::string &identifier)
{
    // Cleared first, so "nothing chosen" and every failure leave the identifier empty.
    identifier.clear();
    // QPointer becomes null if the window is deleted while the modal loop runs; the check below
    // then skips reading it, and deleting a null pointer does nothing.
    QPointer<TFrmViewer> picker = new TFrmViewer(owner);
    picker->SetPickerMode(true);
    picker->setWindowTitle(QStringLiteral("Выберите человека в списке"));
    const int result = picker->ShowModal();
    if (picker && result == ModalResultSelect)
        identifier = picker->SelectedId();
    delete picker.data();
    // Returns true for a pick and also for "Ничего не выбрать", which leaves the identifier empty;
    // Cancel or closing the window returns false.
    return result == ModalResultSelect || result == ModalResultNotSelect;
}
