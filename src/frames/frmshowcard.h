// The person preview frame: a card's thumbnail and a short summary. The main
// window keeps it in a dock the user can float; the tree window embeds it.
#pragma once

#include <QFrame>
#include <QString>
#include <string>

class QLabel;
class QPlainTextEdit;

class TPersonCard : public QFrame {
    Q_OBJECT
public:
    explicit TPersonCard(QWidget *parent = nullptr);

    void SetStoragePath(const std::string &storagePath);
    const std::string &StoragePath() const { return storagePath_; }

    // Shows the card: thumbnail, summary text and caption, all replaced.
    void ShowPerson(const std::string &identifier);
    // Shows no card (it was removed, or the storage folder changed).
    void ShowNobody();

    // The caption ShowPerson set: the card's one-line display name. A floating
    // dock holding the frame takes it as its title.
    QString Caption() const { return windowTitle(); }

    QSize sizeHint() const override;

    QFrame *PnlPhoto = nullptr;
    QLabel *ImgPhoto = nullptr;
    QPlainTextEdit *Mm = nullptr;

signals:
    void CaptionChanged(const QString &caption);

private:
    void SetCaption(const QString &caption);

    std::string storagePath_;
};

// The thumbnail as shown: the picture fitted into the box with its proportions
// kept; null when the file is missing or is no readable picture (bounded decode).
QImage LoadThumbnail(const QString &path, QSize box);
