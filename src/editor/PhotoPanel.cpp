/*
 * Shows a card's thumbnail in a sunken frame, with buttons that replace or delete the photo; a
 * click on the picture opens the full photo in the system's viewer. TPhotoPanel keeps only the
 * card folder: SetCardFolder loads the thumbnail from disk, insert shows the thumbnail InsertPhoto
 * returns, and delete clears it. After each of these the cursor is recomputed from whether the
 * thumbnail file exists. TPhotoImage paints whatever image it holds, fitted from its top-left
 * corner, and reports left-button releases inside itself as Clicked.
 */
#include "editor/PhotoPanel.h"

#include "ui/Dialogs.h"
#include "ui/ShellOps.h"
#include "editor/Photo.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QSize FrameSize(147, 144);
constexpr int ButtonSide = 25;

} // namespace

TPhotoImage::TPhotoImage(QWidget *parent) : QWidget(parent)
{
    setFixedSize(ThumbnailSide, ThumbnailSide);
    // Stays forbidden until UpdateCursor finds a thumbnail file.
    setCursor(Qt::ForbiddenCursor);
}

void TPhotoImage::SetPicture(const QImage &picture)
{
    picture_ = picture;
    update();
}

void TPhotoImage::paintEvent(QPaintEvent *)
{
    // With no picture nothing is painted and the frame's background shows through.
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 128 x 128 thumbnail fills the square; a 256 x 128 image would be drawn at 128 x 64 along
    // the top.
    painter.drawImage(QRect(QPoint(0, 0), FitIntoSquare(picture_.size(), ThumbnailSide)), picture_);
}

void TPhotoImage::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the widget counts, so pressing and then dragging off it cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

TPhotoPanel::TPhotoPanel(QWidget *parent) : QWidget(parent)
{
    BvlPhoto = new QFrame(this);
    BvlPhoto->setObjectName(QStringLiteral("BvlPhoto"));
    BvlPhoto->setFrameShape(QFrame::StyledPanel);
    BvlPhoto->setFrameShadow(QFrame::Sunken);
    BvlPhoto->setFixedSize(FrameSize);
    ImgPhoto = new TPhotoImage(BvlPhoto);
    ImgPhoto->setObjectName(QStringLiteral("ImgPhoto"));
    // Centres the square in the frame: (147 - 128) / 2 = 9 across and (144 - 128) / 2 = 8 down.
    ImgPhoto->move((FrameSize.width() - ThumbnailSide) / 2, (FrameSize.height() - ThumbnailSide) / 2);

    BtnPhotoDelete = new QPushButton(QStringLiteral("-"), this);
    BtnPhotoDelete->setObjectName(QStringLiteral("BtnPhotoDelete"));
    BtnPhotoInsert = new QPushButton(QStringLiteral("+"), this);
    BtnPhotoInsert->setObjectName(QStringLiteral("BtnPhotoInsert"));
    // "-" and "+" say little when read aloud.
    BtnPhotoDelete->setAccessibleName(QStringLiteral("Убрать фотографию"));
    BtnPhotoInsert->setAccessibleName(QStringLiteral("Вставить фотографию"));
    for (QPushButton *button : {BtnPhotoDelete, BtnPhotoInsert}) {
        button->setFixedSize(ButtonSide, ButtonSide);
        // Keeps a focused photo button from also becoming the dialog's default button.
        button->setAutoDefault(false);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(BtnPhotoDelete);
    buttons->addWidget(BtnPhotoInsert);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BvlPhoto);
    layout->addLayout(buttons);
    // Tab goes to the insert button before the delete button, although delete is laid out first.
    setTabOrder(BtnPhotoInsert, BtnPhotoDelete);
    setFixedWidth(FrameSize.width());

    connect(BtnPhotoInsert, &QPushButton::clicked, this, &TPhotoPanel::BtnPhotoInsertClick);
    connect(BtnPhotoDelete, &QPushButton::clicked, this, &TPhotoPanel::BtnPhotoDeleteClick);
    connect(ImgPhoto, &TPhotoImage::Clicked, this, &TPhotoPanel::ImgPhotoClick);
}

void TPhotoPanel::SetCardFolder(const QString &cardFolder)
{
    cardFolder_ = cardFolder;
    ImgPhoto->SetPicture(ReadThumbnail(cardFolder_));
    UpdateCursor();
}

void TPhotoPanel::UpdateCursor()
{
    const QString thumbnail = ThumbnailPath(cardFolder_);
    // Depends only on the file existing: a thumbnail that is on disk but cannot be decoded still
    // gets the pointing cursor.
    const bool shown = !thumbnail.isEmpty() && QFileInfo(thumbnail).isFile();
    ImgPhoto->setCursor(shown ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}

void TPhotoPanel::BtnPhotoInsertClick()
{
    const QString source = ChooseOpenFile(this, QStringLiteral("Открыть файл изображения (фотографии)"),
                                          QStringLiteral("Файлы изображений JPEG (*.jpg)"));
    if (source.isEmpty())
        return;
    QImage thumbnail;
    // The window colour fills the part of the square the photo does not cover, so it blends with
    // the panel.
    const QString error = InsertPhoto(cardFolder_, source, palette().color(QPalette::Window), &thumbnail);
    if (!error.isEmpty()) {
        ShowError(this, error);
        return;
    }
    ImgPhoto->SetPicture(thumbnail);
    UpdateCursor();
}

void TPhotoPanel::BtnPhotoDeleteClick()
{
    if (!AskYesNo(this, QStringLiteral("Вы уверены, что хотите удалить фото?")))
        return;
    // When the thumbnail cannot be removed, the shown picture stays and no message is given.
    if (!DeletePhoto(cardFolder_))
        return;
    ImgPhoto->SetPicture({});
    UpdateCursor();
}

void TPhotoPanel::ImgPhotoClick()
{
    const QString photo = PhotoPath(cardFolder_);
    // With no photo file the click does nothing.
    if (!photo.isEmpty() && QFileInfo(photo).isFile())
        ShellOpenFile(window(), photo.toStdString(), {});
}
