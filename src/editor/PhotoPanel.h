// The photo corner of the card editor: the thumbnail in its frame with the
// buttons "-" and "+" below it. Every command acts on the card folder at once;
// leaving the editor with Cancel undoes none of them.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QFrame;
class QPushButton;

// The 128 x 128 picture: drawn fitted into the square from its top-left
// corner, the window's backdrop around it. A click anywhere on it is reported.
class TPhotoImage : public QWidget {
    Q_OBJECT
public:
    explicit TPhotoImage(QWidget *parent = nullptr);
    void SetPicture(const QImage &picture);
    const QImage &Picture() const { return picture_; }

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage picture_;
};

class TPhotoPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPhotoPanel(QWidget *parent = nullptr);

    // The card folder the commands work in; shows its thumbnail, or nothing.
    void SetCardFolder(const QString &cardFolder);
    const QString &CardFolder() const { return cardFolder_; }

    QFrame *BvlPhoto;
    TPhotoImage *ImgPhoto;
    QPushButton *BtnPhotoDelete;
    QPushButton *BtnPhotoInsert;

public slots:
    void BtnPhotoInsertClick();
    void BtnPhotoDeleteClick();
    void ImgPhotoClick();

private:
    // The hand over a thumbnail that a click opens, "not allowed" over an empty square.
    void UpdateCursor();

    QString cardFolder_;
};
