/*
 * Shows one card in a preview frame: a thumbnail fitted into a fixed square label, above a
 * read-only text box holding the card's summary. ShowPerson clears picture, text and caption
 * before filling them, so a failed step leaves them empty rather than stale. The thumbnail comes
 * from LoadThumbnail, which reads the declared size first and decodes through ReadPicture. Every
 * caption change goes through SetCaption, which sets the window title that Caption reads and emits
 * CaptionChanged.
 */
#include "frames/frmshowcard.h"

#include "frames/logic/PersonSummary.h"
#include "frames/PictureFile.h"
#include "store/CardDetails.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/DisplayText.h"
#include "store/StoreError.h"

#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int PhotoSide = 128;

// The text box shows lines; the summary keeps CR LF as composed.
QString DisplayLines(const std::string &text)
{
    QString lines = QString::fromUtf8(text.data(), qsizetype(text.size()));
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return lines;
}

} // namespace

QImage LoadThumbnail(const QString &path, QSize box)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    const QSize declared = PictureSize(path);
    if (!declared.isValid() || declared.isEmpty())
        return {};
    // With a 128 × 128 box, a declared 1024 × 768 picture fits as 128 × 96, and a 100 × 50 one is
    // enlarged to 128 × 64.
    const QSize fit = declared.scaled(box, Qt::KeepAspectRatio);
    // A large picture is shrunk while decoding; ReadPicture checks the size first.
    const QSize decodeSize = fit.width() < declared.width() ? fit : QSize();
    QImage image = ReadPicture(path, nullptr, decodeSize);
    if (image.isNull())
        return {};
    // This covers the enlarged small picture and any decoder result that differs from the fit.
    if (image.size() != fit)
        image = image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

TPersonCard::TPersonCard(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrmCrdShw"));
    setMinimumSize(136, 256);

    PnlPhoto = new QFrame(this);
    PnlPhoto->setObjectName(QStringLiteral("PnlPhoto"));
    PnlPhoto->setFrameShape(QFrame::Panel);
    PnlPhoto->setFrameShadow(QFrame::Sunken);
    auto *photoLayout = new QVBoxLayout(PnlPhoto);
    photoLayout->setContentsMargins(2, 2, 2, 2);
    ImgPhoto = new QLabel(PnlPhoto);
    ImgPhoto->setObjectName(QStringLiteral("ImgPhoto"));
    ImgPhoto->setFixedSize(PhotoSide, PhotoSide);
    ImgPhoto->setAlignment(Qt::AlignCenter);
    photoLayout->addWidget(ImgPhoto);
    PnlPhoto->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    Mm = new QPlainTextEdit(this);
    Mm->setObjectName(QStringLiteral("Mm"));
    Mm->setReadOnly(true);
    Mm->setAccessibleName(QStringLiteral("Сведения о человеке"));
    Mm->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Mm->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette palette = Mm->palette();
    // The read-only box is drawn in the button colour instead of the usual text background.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    Mm->setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PnlPhoto, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(Mm, 1);
}

QSize TPersonCard::sizeHint() const
{
    return {209, 409};
}

void TPersonCard::SetStoragePath(const std::string &storagePath)
{
    // This takes effect at the next ShowPerson; the card already shown stays as it is.
    storagePath_ = storagePath;
}

void TPersonCard::ShowNobody()
{
    ImgPhoto->clear();
    Mm->clear();
    SetCaption({});
}

void TPersonCard::ShowPerson(const std::string &identifier)
{
    // Everything of the previous card goes first, so that a card that cannot
    // be read never leaves its neighbour's text beside its own picture.
    ImgPhoto->clear();
    Mm->clear();
    SetCaption({});

    const std::string folder = CardFolderPath(storagePath_, identifier);
    // With no folder for the identifier, the picture label stays empty.
    if (!folder.empty()) {
        // A missing or unreadable thumbnail file also leaves the label empty.
        const QImage thumbnail = LoadThumbnail(QString::fromStdString(folder + "/photo_small.jpg"),
                                               QSize(PhotoSide, PhotoSide));
        if (!thumbnail.isNull())
            ImgPhoto->setPixmap(QPixmap::fromImage(thumbnail));
    }

    const TPersonRecord record = LoadPerson(identifier, storagePath_);
    // A card that is not there shows nothing, not a nameless person.
    if (!identifier.empty() && ReadAsMissing(storagePath_, identifier, record))
        return;
    TCardDetails details;
    // When reading fails, the error is dropped and the summary gets default-constructed details.
    try {
        details = ReadCardDetails(storagePath_, identifier);
    } catch (const TStoreError &) {
        // The preview shows what it can; the editor says why the events are missing.
    }
    Mm->setPlainText(DisplayLines(PersonSummaryText(record, details)));
    // An empty identifier skips the missing-card check above, so it still gets a summary and shows
    // UnknownPersonText as its caption.
    const std::string caption =
        identifier.empty() ? std::string(UnknownPersonText) : PersonDisplayText(record);
    SetCaption(QString::fromStdString(caption));
}

void TPersonCard::SetCaption(const QString &caption)
{
    setWindowTitle(caption);
    emit CaptionChanged(caption);
}
