/*
 * Shows two cards side by side for a merge and then carries the merge out. The window reads both
 * cards when it is built, and a read failure throws TStoreError out of the constructor. It lays
 * out one grid row per merge field with both values and a choice box, then three rows listing
 * spouses, children and documents. ShowCards fills all of these from first_ and second_, and a
 * swap exchanges the two cards and refills everything, choices included. ExecuteMergeCards
 * collects the identifiers and choices after the user accepts, closes the window, asks about the
 * trash, hands the work to MergeCards, and reports the result by whether the gone card's folder
 * still exists.
 */
#include "check/MergeFrm.h"

#include "frames/CardRemoval.h"
#include "store/CardFolders.h"
#include "store/DisplayText.h"
#include "store/ListText.h"
#include "store/StoreError.h"
#include "store/Trash.h"
#include "ui/CardEvents.h"
#include "ui/Dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// Wraps a UTF-8 view whose size is passed explicitly, so no terminating zero is needed.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString CardTitle(const TMergeCard &card)
{
    // When the display text is empty, the identifier stands in for the name and so appears twice
    // in the title.
    const std::string name = PersonDisplayText(card.Record);
    return QStringLiteral("%1 (папка \"%2\")").arg(Text(name.empty() ? card.Record.Identifier : name),
                                                   Text(card.Record.Identifier));
}

// A field's value as shown: a relative by its name, the rest as they read.
QString ShownValue(const std::string &storagePath, TMergeField field, const TMergeCard &card)
{
    // Father and Mother hold card identifiers, so they are shown by the person's display name. An
    // empty value stays empty and is not looked up.
    const std::string value = MergeFieldText(field, card);
    if ((field == TMergeField::Father || field == TMergeField::Mother) && !value.empty())
        return Text(PersonDisplayName(storagePath, value));
    return Text(value);
}

QString Relatives(const std::string &storagePath, const std::string &list)
{
    QStringList names;
    // Shows one relative per line, in list order, each identifier turned into a display name.
    for (const std::string &id : SplitList(list))
        names << Text(PersonDisplayName(storagePath, id));
    return names.join(QLatin1Char('\n'));
}

} // namespace

TFrmMerge::TFrmMerge(const std::string &storagePath, const std::string &firstId, const std::string &secondId,
                     QWidget *parent)
    : QDialog(parent), storagePath_(storagePath), first_(ReadMergeCard(storagePath, firstId)),
      second_(ReadMergeCard(storagePath, secondId))
{
    setObjectName(QStringLiteral("FrmMerge"));
    setWindowTitle(QStringLiteral("Объединить карточки"));
    resize(900, 640);
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("Первая карточка остаётся, вторая уходит в корзину. Поля, которые "
                                           "различаются, выделены; выберите для каждого, что оставить. Супруги, "
                                           "дети и документы обеих карточек объединяются."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrllBxFields"));
    scroll->setWidgetResizable(true);
    auto *page = new QWidget(scroll);
    auto *grid = new QGridLayout(page);
    // The two value columns stretch equally, so both cards get the same width. The title column
    // and the choice column keep their natural size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    LblFirst = new QLabel(page);
    LblFirst->setObjectName(QStringLiteral("LblFirst"));
    LblSecond = new QLabel(page);
    LblSecond->setObjectName(QStringLiteral("LblSecond"));
    for (QLabel *label : {LblFirst, LblSecond}) {
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("font-weight: bold"));
    }
    grid->addWidget(LblFirst, 0, 1);
    grid->addWidget(LblSecond, 0, 2);
    // Row 0 holds the card titles, so field i goes on row i + 1. The order follows TMergeField,
    // which is also the order Choices reads the boxes back in.
    for (std::size_t i = 0; i < MergeFieldCount; ++i) {
        const auto field = TMergeField(i);
        const int row = int(i) + 1;
        auto *title = new QLabel(Text(MergeFieldTitle(field)), page);
        LblFirstValue[i] = new QLabel(page);
        LblSecondValue[i] = new QLabel(page);
        for (QLabel *value : {LblFirstValue[i], LblSecondValue[i]}) {
            value->setWordWrap(true);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        // Each item carries its TMergeTake as int data. ShowCards selects an item by that data and
        // Choices reads it back, so the item positions do not matter.
        auto *take = new QComboBox(page);
        take->setObjectName(QStringLiteral("CmbBxTake%1").arg(i));
        take->addItem(QStringLiteral("Из первой"), int(TMergeTake::First));
        take->addItem(QStringLiteral("Из второй"), int(TMergeTake::Second));
        // Only fields that can be united get the third item. DefaultMergeChoices proposes Both
        // only for those same fields, so findData in ShowCards always finds the proposed item.
        if (MergeFieldUnites(field))
            take->addItem(QStringLiteral("Из обеих"), int(TMergeTake::Both));
        take->setAccessibleName(QStringLiteral("%1: что оставить").arg(title->text()));
        title->setBuddy(take);
        CmbBxTake[i] = take;
        grid->addWidget(title, row, 0, Qt::AlignTop);
        grid->addWidget(LblFirstValue[i], row, 1);
        grid->addWidget(LblSecondValue[i], row, 2);
        grid->addWidget(take, row, 3, Qt::AlignTop);
    }
    // The three link rows follow the field rows. ShowCards finds their labels again by object
    // name, so the name pattern here and there must match.
    const int linksRow = int(MergeFieldCount) + 1;
    auto *spousesTitle = new QLabel(QStringLiteral("Супруги"), page);
    auto *childrenTitle = new QLabel(QStringLiteral("Дети"), page);
    auto *documentsTitle = new QLabel(QStringLiteral("Документы"), page);
    grid->addWidget(spousesTitle, linksRow, 0, Qt::AlignTop);
    grid->addWidget(childrenTitle, linksRow + 1, 0, Qt::AlignTop);
    grid->addWidget(documentsTitle, linksRow + 2, 0, Qt::AlignTop);
    for (int column = 1; column <= 2; ++column)
        for (int k = 0; k < 3; ++k) {
            auto *value = new QLabel(page);
            // k picks the row (0 spouses, 1 children, 2 documents) and column picks the card (1
            // first, 2 second).
            value->setObjectName(QStringLiteral("LblUnited%1_%2").arg(k).arg(column));
            value->setWordWrap(true);
            value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            grid->addWidget(value, linksRow + k, column);
        }
    // The row after the last one takes any spare height, which keeps the other rows packed at the
    // top.
    grid->setRowStretch(linksRow + 3, 1);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    BtnSwap = new QPushButton(QStringLiteral("&Оставить вторую"), this);
    BtnSwap->setObjectName(QStringLiteral("BtnSwap"));
    BtnSwap->setToolTip(QStringLiteral("Поменять карточки местами: остаётся вторая, её папка и ссылки на неё"));
    BtnMerge = new QPushButton(QStringLiteral("О&бъединить"), this);
    BtnMerge->setObjectName(QStringLiteral("BtnMerge"));
    BtnMerge->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnSwap);
    buttons->addStretch(1);
    buttons->addWidget(BtnMerge);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnSwap, &QPushButton::clicked, this, &TFrmMerge::BtnSwapClick);
    // Accept only closes the window. The merge itself runs in ExecuteMergeCards after exec
    // returns.
    connect(BtnMerge, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowCards();
}

void TFrmMerge::ShowCards()
{
    LblFirst->setText(QStringLiteral("Остаётся: ") + CardTitle(first_));
    LblSecond->setText(QStringLiteral("Уходит: ") + CardTitle(second_));
    // Default choices are recomputed on every call, so a swap replaces whatever the user had
    // picked.
    const TMergeChoices choices = DefaultMergeChoices(first_, second_);
    for (std::size_t i = 0; i < MergeFieldCount; ++i) {
        const auto field = TMergeField(i);
        const QString a = ShownValue(storagePath_, field, first_);
        const QString b = ShownValue(storagePath_, field, second_);
        LblFirstValue[i]->setText(a);
        LblSecondValue[i]->setText(b);
        // A difference is marked on both sides; the choice matters only there.
        const bool differs = MergeFieldText(field, first_) != MergeFieldText(field, second_);
        const QString mark = differs ? QStringLiteral("background-color: #fff2b3") : QString();
        LblFirstValue[i]->setStyleSheet(mark);
        LblSecondValue[i]->setStyleSheet(mark);
        LblFirstValue[i]->setAccessibleName(QStringLiteral("%1 первой карточки%2")
                                                .arg(Text(MergeFieldTitle(field)),
                                                     differs ? QStringLiteral(" (различается)") : QString()));
        LblSecondValue[i]->setAccessibleName(QStringLiteral("%1 второй карточки").arg(Text(MergeFieldTitle(field))));
        CmbBxTake[i]->setCurrentIndex(CmbBxTake[i]->findData(int(choices[field])));
        // The box of an equal field is disabled and keeps its default choice.
        CmbBxTake[i]->setEnabled(differs);
    }
    // Column 1 shows first_ and column 2 second_, so after a swap the lists move along with their
    // cards.
    const TMergeCard *cards[] = {&first_, &second_};
    for (int column = 1; column <= 2; ++column) {
        const TMergeCard &card = *cards[column - 1];
        QStringList documents;
        for (const std::string &name : card.Documents)
            documents << Text(name);
        const QString values[] = {Relatives(storagePath_, card.Record.Spouses),
                                  Relatives(storagePath_, card.Record.Children), documents.join(QLatin1Char('\n'))};
        // findChild finds each label by the name given in the constructor; a label that is not
        // found is skipped.
        for (int k = 0; k < 3; ++k)
            if (auto *label = findChild<QLabel *>(QStringLiteral("LblUnited%1_%2").arg(k).arg(column)))
                label->setText(values[k]);
    }
}

void TFrmMerge::BtnSwapClick()
{
    // Swapping the whole cards changes which identifier FirstId returns, so the kept folder and
    // the links to it follow the swap.
    std::swap(first_, second_);
    ShowCards();
}

TMergeChoices TFrmMerge::Choices() const
{
    TMergeChoices choices;
    for (std::size_t i = 0; i < MergeFieldCount; ++i)
        choices.Take[i] = TMergeTake(CmbBxTake[i]->currentData().toInt());
    return choices;
}

bool ExecuteMergeCards(QWidget *owner, const std::string &storagePath, const std::string &firstId,
                       const std::string &secondId)
{
    std::string first, second;
    TMergeChoices choices;
    // The window lives only inside this block, so it is destroyed before anything is written. A
    // TStoreError from reading the cards ends here with a message.
    try {
        TFrmMerge window(storagePath, firstId, secondId, owner);
        if (window.exec() != QDialog::Accepted)
            return false;
        // These are read after exec returns, so any swap the user made is taken into account.
        first = window.FirstId();
        second = window.SecondId();
        choices = window.Choices();
    } catch (const TStoreError &error) {
        ShowError(owner, Text(error.what()));
        return false;
    }

    // Every question comes before the cards are read for the merge, as for a removal.
    const std::string folder = CardFolderPath(storagePath, second);
    const bool trash = TrashAvailable(folder, storagePath);
    if (!trash && !AskYesNoWarning(owner, QStringLiteral("Корзины, куда можно убрать папку \"%1\", нет. После "
                                                         "объединения она будет удалена навсегда.\n\nОбъединить "
                                                         "карточки?")
                                              .arg(Text(folder))))
        return false;
    QString failure;
    // FolderTakeAway builds the step that MergeCards passes on to CommitChange to remove the gone
    // folder. failure is handed to it too, and whatever text failure holds afterwards is shown to
    // the user.
    const auto takeAway =
        FolderTakeAway(storagePath, folder, trash, failure, QStringLiteral("карточки не объединены."));
    TMergeOutcome outcome;
    try {
        outcome = MergeCards(storagePath, first, second, choices, takeAway);
    } catch (const TStoreError &error) {
        failure = Text(error.what());
    }
    // The result depends on whether the folder is gone, not on the outcome. If the folder is gone
    // even though an error was reported, the removal is still announced and true is returned.
    const bool gone = !std::filesystem::exists(folder);
    if (gone)
        TCardEvents::Instance().NotifyRemoved(storagePath, second);
    if (!failure.isEmpty()) {
        ShowError(owner, failure);
    } else if (!outcome.Unread.empty()) {
        QString text = QStringLiteral("Карточки объединены, но эти карточки не удалось прочитать, и в них могла "
                                      "остаться ссылка на ушедшую:");
        for (const std::string &line : outcome.Unread)
            text += QStringLiteral("\n• ") + Text(line);
        ShowError(owner, text);
    }
    return gone;
}
