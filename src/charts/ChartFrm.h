// The chart window: an ancestor, descendant or hourglass chart of one person,
// zoomed and panned, with its generations chosen; a click shows the person in
// the card list, a double click opens the card editor; export and printing.
#pragma once

#include "charts/ChartPicture.h"
#include "store/ProgressReport.h"
#include "store/CardStore.h"
#include "ui/CardEditor.h"

#include <QDialog>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <functional>
#include <string>

class QAction;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QMenuBar;
class QSpinBox;

// What the window needs of whoever opens it.
struct TChartServices {
    TCardEditor EditCard;  // a double click opens the card
    // A click on a person: the card list selects that card.
    std::function<void(const std::string &identifier)> SelectPerson;
    // A card was saved from the chart (perhaps under a new folder name).
    std::function<void(const std::string &oldIdentifier, const TPersonRecord &saved)> CardSaved;
};

// "Схема предков. ", "Схема потомков. " or "Схема предков и потомков. ".
QString ChartCaption(TChartKind kind);

// The whole chart as one scene item: only the boxes in the exposed part are drawn.
class TChartItem : public QGraphicsItem {
public:
    explicit TChartItem(const TChartPicture &picture) : picture_(picture)
    {
        // The exposed part is handed to paint, so that only its boxes are drawn.
        setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    }
    QRectF boundingRect() const override { return picture_.Bounds(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void SetSelected(int box);
    int Selected() const { return selected_; }

private:
    const TChartPicture &picture_;
    int selected_ = -1;
};

class TChartView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TChartView(QWidget *parent = nullptr);
    // Zooms by factor around the view's point (the centre for a null point).
    void Zoom(double factor, QPoint around = {});
    double Scale() const { return transform().m11(); }
    void FitAll();

signals:
    void Clicked(QPointF scenePoint);
    void DoubleClicked(QPointF scenePoint);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPoint pressed_;
};

class TFrmChart : public QDialog {
    Q_OBJECT
public:
    explicit TFrmChart(TChartServices services, QWidget *owner = nullptr);
    ~TFrmChart() override;

    // Lays out and shows the chart of the card; the caption follows.
    void ShowChart(const std::string &storagePath, const std::string &root, TChartKind kind);
    // Reads the cards again and draws the chart anew, keeping the selection.
    void Redraw();

    const TChartPicture &Picture() const { return picture_; }
    const std::string &Root() const { return root_; }
    TChartKind Kind() const { return kind_; }
    int Generations() const;
    // The selected box, -1 for none.
    int SelectedBox() const;
    void SelectBox(int box);
    // The identifier of the selected box's person; empty for none.
    std::string SelectedIdentifier() const;

    // Controls.
    QMenuBar *MnMn = nullptr;
    QMenu *miFile = nullptr;
    QMenu *miView = nullptr;
    QMenu *miCard = nullptr;
    QLabel *LblGenerations = nullptr;
    QSpinBox *SpnGenerations = nullptr;
    QLabel *LblSummary = nullptr;
    TChartView *ChrtVw = nullptr;

    // Commands.
    QAction *ActnExportSvg = nullptr;
    QAction *ActnExportPdf = nullptr;
    QAction *ActnExportPdfSheets = nullptr;
    QAction *ActnExportPng = nullptr;
    QAction *ActnPrint = nullptr;
    QAction *ActnZoomIn = nullptr;
    QAction *ActnZoomOut = nullptr;
    QAction *ActnZoomFit = nullptr;
    QAction *ActnCardEdit = nullptr;

public slots:
    void ActnExportSvgExecute();
    void ActnExportPdfExecute();
    void ActnExportPdfSheetsExecute();
    void ActnExportPngExecute();
    void ActnPrintExecute();
    void ActnCardEditExecute();
    void ChrtVwClicked(QPointF point);
    void ChrtVwDoubleClicked(QPointF point);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Layout(bool keepView);
    // The opening view: the whole chart when it can be read so, else the root.
    void PlaceView();
    // Writes a file of the chart with write, behind the progress dialog, and
    // says what failed.
    void SaveChart(const std::function<QString(const TChartPicture &picture, const TProgressReport &progress)> &write);

    TChartServices services_;
    std::string storagePath_;
    std::string root_;
    TChartKind kind_ = TChartKind::Ancestors;
    TChartPicture picture_;
    QGraphicsScene *scene_ = nullptr;
    TChartItem *item_ = nullptr;
    bool placeOnShow_ = false;  // laid out while hidden: the view's size was not known
};

// Asks the scale of a PNG export, showing the size it gives. 0 when cancelled.
class TDlgPngScale : public QDialog {
    Q_OBJECT
public:
    TDlgPngScale(const TChartPicture &picture, QWidget *owner = nullptr);
    double Scale() const;

    QDoubleSpinBox *SpnScale = nullptr;
    QLabel *LblSize = nullptr;

private:
    const TChartPicture &picture_;
};
