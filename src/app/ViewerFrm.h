// The main window: the card list with its preview, the card commands, and in
// picker mode the person picker.
#pragma once

#include "list/logic/CardRow.h"
#include "charts/logic/ChartLayout.h"
#include "store/CardStore.h"
#include "store/FolderMemo.h"

#include <QMainWindow>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QDockWidget;
class QEventLoop;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolBar;
class QTreeView;
class TCardListModel;
class TPersonCard;

// Results a modal window ends with.
inline constexpr int ModalResultNone = 0;
inline constexpr int ModalResultSelect = 1;     // "Выбрать", or a double click in the picker
inline constexpr int ModalResultCancel = 2;     // "Отменить"
inline constexpr int ModalResultNotSelect = 5;  // "Ничего не выбрать"

class TFrmViewer : public QMainWindow {
    Q_OBJECT
public:
    // Reads the options, settles the storage folder and lists every card.
    explicit TFrmViewer(QWidget *parent = nullptr);
    ~TFrmViewer() override;

    // The storage folder this window lists.
    const std::string &StoragePath() const { return storagePath_; }
    // Sets the storage folder (the default one for an empty path) and creates
    // it when missing. Does not reload the list.
    void SetStoragePath(const std::string &path);
    // SetStoragePath, then the list read again and the preview following; a
    // folder other than the one shown starts with no selection and no search.
    void OpenStorage(const std::string &path);
    // True when the storage folder is there and can be listed. Otherwise says
    // so and offers to create it or to choose another (which becomes the
    // option); true when that gave a usable folder, whose cards are then listed.
    bool CheckStorageFolder();
    // Rebuilds the list from the storage folder, one row per card folder, in
    // listing order. Cards that cannot be read are listed blank and reported
    // once, after the load.
    void LoadCardList();
    void ClearCardList();

    // Rows shown (those the search lets through), and every row listed.
    int RowCount() const;
    int TotalRowCount() const;
    // The selected row, -1 when none is.
    int SelectedRow() const;
    std::string RowIdentifier(int row) const;
    // The row's card as the disk holds it now.
    TPersonRecord RowRecord(int row) const;
    // Sets the row's identifier and texts from the record.
    void FillRow(int row, const TPersonRecord &record);
    // Adds a row at the end, filled from the record; returns its number.
    int AppendRow(const TPersonRecord &record);
    // Reads the card and fills the row from it.
    void RefreshRow(int row, const std::string &identifier);
    // Reads every row's card again.
    void RefreshAllRows();
    // The identifier of the row selected last; kept when the selection goes away.
    const std::string &SelectedId() const { return selectedId_; }

    // Opens a chart window for the card, from this window or a window over it.
    // saved, when given, also hears of every card saved from the chart.
    void ShowChart(QWidget *owner, const std::string &identifier, TChartKind kind,
                   const std::function<void(const std::string &oldId, const TPersonRecord &saved)> &saved = {});

    bool PickerMode() const { return pickerMode_; }
    void SetPickerMode(bool on);

    // Shows the window modally and returns the result it ended with
    // (ModalResultNone when it was closed in any other way).
    int ShowModal();
    // Ends a modal showing with the result and closes the window.
    void EndModal(int result);

    // Controls.
    QToolBar *TlBr = nullptr;
    QLabel *LblSearch = nullptr;
    QLineEdit *EdtSearch = nullptr;
    QTimer *TmrSearch = nullptr;  // a short pause after typing before the list follows
    QLabel *LblCount = nullptr;   // "shown of total" in the status bar
    QTreeView *LstVw = nullptr;
    TCardListModel *LstVwModel = nullptr;
    QDockWidget *DckCrdShw = nullptr;
    TPersonCard *FrmCrdShw = nullptr;
    QWidget *PnlBtns = nullptr;
    QPushButton *BtnSelect = nullptr;
    QPushButton *BtnNotSelect = nullptr;
    QPushButton *BtnCancel = nullptr;
    QMenu *miFile = nullptr;
    QMenu *miPerson = nullptr;
    QMenu *miTree = nullptr;
    QMenu *PppMn = nullptr;

    // Commands.
    QAction *ActnCardAppend = nullptr;
    QAction *ActnCardEdit = nullptr;
    QAction *ActnCardRemove = nullptr;
    QAction *ActnHelpAbout = nullptr;
    QAction *ActnTreeParents = nullptr;
    QAction *ActnTreeChildren = nullptr;
    QAction *ActnTreeCheck = nullptr;
    QAction *ActnTreeOptions = nullptr;
    QAction *ActnFileImport = nullptr;
    QAction *ActnFileShowStorage = nullptr;
    QAction *ActnFileExport = nullptr;
    QAction *ActnFileRestore = nullptr;
    QAction *ActnFileSite = nullptr;
    QAction *ActnRospis = nullptr;
    QAction *ActnRospisAncestors = nullptr;
    QAction *ActnChartAncestors = nullptr;
    QAction *ActnChartDescendants = nullptr;
    QAction *ActnChartHourglass = nullptr;
    QAction *ActnCardsParseSections = nullptr;
    QAction *ActnCardsMerge = nullptr;

public slots:
    void ActnCardAppendExecute();
    void ActnCardEditExecute();
    void ActnCardRemoveExecute();
    void ActnHelpAboutExecute();
    void ActnTreeParentsExecute();
    void ActnTreeChildrenExecute();
    void ActnTreeCheckExecute();
    void ActnTreeOptionsExecute();
    void ActnFileImportExecute();
    void ActnFileShowStorageExecute();
    void ActnFileExportExecute();
    void ActnFileRestoreExecute();
    void ActnChartAncestorsExecute();
    void ActnChartDescendantsExecute();
    void ActnChartHourglassExecute();
    void ActnCardsParseSectionsExecute();
    // «Объединить карточки» for the two selected rows.
    void ActnCardsMergeExecute();

    // Enabling rules; UpdateActions runs them all whenever the selection, the
    // rows or the mode change.
    void ActnCardAppendUpdate();
    void ActnCardEditUpdate();
    void ActnCardRemoveUpdate();
    void ActnTreeParentsUpdate();
    void ActnTreeChildrenUpdate();
    void ActnChartsUpdate();
    void ActnTreeCheckUpdate();
    void ActnCardsMergeUpdate();
    void UpdateActions();

    // A header click: refresh every row from its card, then sort ascending.
    void LstVwColumnClick(int column);
    void LstVwSelectItem(int row, bool selected);
    void LstVwDblClick();
    // Shows the rows that hold every word typed in the search field.
    void ApplySearch();
    // A card removed in this or any other window: its row goes, and the
    // preview follows.
    void CardRemoved(const std::string &storagePath, const std::string &identifier);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QMenu *createPopupMenu() override;

private:
    void CreateActions();
    void CreateControls();
    // The phases of CreateControls.
    void CreateMenus();
    void CreateToolBar();
    QHBoxLayout *CreateSearchRow(QWidget *centre);
    void CreateCardList(QWidget *centre);  // the list, its header and widths
    void CreatePickerButtons(QWidget *centre);
    void CreatePreview();  // docked at the right; the user may float it and dock it again
    void CreateContextMenu();
    void CreateStatusBar();
    void ConnectControls();  // the list's selection and changes, the picker's buttons
    void FormCreate();
    void FormClose();
    // Opens the storage folder an import or a restore made ("": nothing made).
    void OpenNewStorage(const std::string &storage);
    bool OneRowSelected() const;
    void ReportUnreadableCards(const std::vector<std::string> &failures);
    bool EdtSearchKeyPress(int key);
    void UpdateCount();
    void UpdateTitle();
    // Sizes the "Общее" column to the room the others leave.
    void FitColumns();
    // The window's size and place, the column widths, the dock and the sort
    // column, in their own file beside options.ini; the picker keeps its own.
    void SaveLayout();
    void RestoreLayout();
    // The preview shows the selected card as it is now, or nothing.
    void RefreshPreview();
    // Selects the row of the card, when the list has one.
    void SelectIdentifier(const std::string &identifier);

    std::string storagePath_;
    std::string selectedId_;
    bool pickerMode_ = false;
    int sortColumn_ = -1;
    bool centred_ = false;
    bool fitting_ = false;
    int modalResult_ = ModalResultNone;
    QEventLoop *modalLoop_ = nullptr;
    // Lists the card folders in the background once a storage is open, so
    // that the first tree check or export need not.
    TFolderMemoPrimer memoPrimer_;
};

// Shows a picker window over owner. True when the user chose a person
// ("Выбрать", identifier set, empty when no row was ever selected) or chose
// nobody ("Ничего не выбрать", identifier empty); false when cancelled.
bool PickPerson(QWidget *owner, std::string &identifier);
