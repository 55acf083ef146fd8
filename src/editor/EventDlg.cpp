/*
 * Builds the three editing dialogs for a card's events, and the helpers they share. TDlgEvent
 * holds a copy of the event and of the card's sources. Its participant and citation lists each
 * open TDlgParticipant or TDlgCitation on one item; on OK the result is written back into that
 * copy and the list is refilled. Each dialog must be given its data (SetEvent, SetParticipant,
 * SetCitation) before exec, because the getters start from the stored copy and overwrite only the
 * fields shown. Scans go through AddDocument into the card's documents folder, and archive names
 * the user types are saved in archives.txt in the options folder.
 */
#include "editor/EventDlg.h"

#include "editor/DetailsSources.h"
#include "editor/Documents.h"
#include "frames/DateDlg.h"
#include "store/Ascii.h"
#include "store/DisplayText.h"
#include "store/FileIO.h"
#include "store/ListText.h"
#include "store/Options.h"
#include "store/SourceIndex.h"
#include "ui/Dialogs.h"
#include "ui/ShellOps.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// Converts a model string to a QString; fromStdString reads the bytes as UTF-8, as the string_view
// overload below does explicitly.
QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

// A view need not end in a zero byte, so the length is passed along with the data; the name tables
// used here (QualityNames, ParticipantRoles, Verso) are views.
QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every single-line field goes back into the model trimmed, so "  12 " is stored as "12" and a
// field of spaces as empty.
std::string S(const QString &text)
{
    return text.trimmed().toStdString();
}

// A multi-line text as the model keeps it: lines joined by "\n".
std::string MemoText(const QPlainTextEdit *edit)
{
    QString text = edit->toPlainText();
    // A paragraph separator in the text becomes a plain line feed, so the model only ever sees
    // "\n" between lines.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text.toStdString();
}

// Adds a labelled line edit to a form. The accessible name is the caption without its '&' shortcut
// marker, so "&Фонд" is read out as "Фонд".
QLineEdit *AddField(QFormLayout *form, const QString &caption, const char *objectName)
{
    auto *field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(objectName));
    field->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    form->addRow(caption, field);
    return field;
}

QPlainTextEdit *NewMemo(const QString &name, const char *objectName)
{
    auto *memo = new QPlainTextEdit;
    memo->setObjectName(QString::fromLatin1(objectName));
    memo->setAccessibleName(name);
    // Tab leaves the memo, as everywhere in these dialogs.
    memo->setTabChangesFocus(true);
    return memo;
}

// OK is the default button, so Enter in any field accepts the dialog; the two roles are wired to
// accept and reject.
QDialogButtonBox *OkCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *ok = buttons->addButton(QStringLiteral("&ОК"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("BtnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The leaf with its verso mark apart: "56 об." is leaf 56, verso.
constexpr std::string_view Verso = "об.";

// Example: "56 об." trims to itself, ends with the mark, loses its three characters and is trimmed
// again, giving "56" with verso true. Plain "56" gives "56" with verso false.
void SplitLeaf(const std::string &leaf, QString &number, bool &verso)
{
    QString text = Q(leaf).trimmed();
    verso = text.endsWith(Q(Verso));
    if (verso)
        text.chop(Q(Verso).size());
    number = text.trimmed();
}

// Reverses SplitLeaf. ("56", true) gives "56 об.", a blank number with the box ticked gives just
// "об.", and an unticked box gives the trimmed number alone.
std::string JoinLeaf(const QString &number, bool verso)
{
    std::string leaf = S(number);
    if (verso)
        leaf += leaf.empty() ? std::string(Verso) : " " + std::string(Verso);
    return leaf;
}

// Wraps one citation and its source in a details record of their own, pointing the citation at
// index 0. This lets CitationText format the cipher from the dialog's fields without the card's
// source list.
TCardDetails OneCitation(const TCitation &citation, const TSource &source)
{
    TCardDetails details;
    details.Sources.push_back(source);
    details.Citations.push_back(citation);
    details.Citations.back().Source = 0;
    return details;
}

// The archives the user added: one a line in the options folder, beside
// options.ini (they serve every storage).
std::string ArchivesFile()
{
    // The file name is appended with no separator, so this relies on OptionsFolder's result ending
    // in one.
    return OptionsFolder() + "archives.txt";
}

// Reads one trimmed, non-blank name per line. When the file is missing or cannot be opened, the
// loop never runs and the list is empty.
std::vector<std::string> UserArchives()
{
    std::vector<std::string> archives;
    std::ifstream in(ArchivesFile(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view archive = Trim(line);
        if (!archive.empty())
            archives.emplace_back(archive);
    }
    return archives;
}

} // namespace

QPushButton *NewTextButton(const QString &caption, const char *objectName, const QString &name)
{
    auto *button = new QPushButton(caption);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAccessibleName(name);
    // Enter in a field of the dialog presses OK, not the last button clicked.
    button->setAutoDefault(false);
    return button;
}

// ---------------------------------------------------------------------------
// Archives
// ---------------------------------------------------------------------------

QStringList OfferedArchives(const std::vector<TSource> &sources)
{
    QStringList archives;
    // Names are compared after trimming, and the first occurrence keeps its place: abbreviations
    // come first, then the user's list, then the sources' archives. The comparison is exact, so a
    // name differing only in letter case is listed again.
    auto add = [&](const QString &archive) {
        if (!archive.trimmed().isEmpty() && !archives.contains(archive.trimmed()))
            archives << archive.trimmed();
    };
    for (const TArchiveName &a : ArchiveAbbreviations())
        add(Q(a.Abbreviation));
    for (const std::string &a : UserArchives())
        add(Q(a));
    for (const TSource &s : sources)
        add(Q(s.Archive));
    return archives;
}

void RememberArchive(const std::string &archive)
{
    // With no sources, OfferedArchives holds only the built-in abbreviations and the saved list.
    // So a name that so far appears only on some card's source is still saved.
    if (archive.empty() || OfferedArchives({}).contains(Q(archive)))
        return;
    // The whole file is rewritten: the saved names, then the new one, each ending in CR LF.
    std::string text;
    for (const std::string &a : UserArchives())
        text += a + "\r\n";
    text += archive + "\r\n";
    try {
        std::error_code ignored;  // a folder that cannot be made shows as the write's own error
        std::filesystem::create_directories(OptionsFolder(), ignored);
        WriteFileAtomically(ArchivesFile(), text);
    } catch (const std::exception &) {
        // The list is a convenience: the citation holds the archive anyway.
    }
}

// ---------------------------------------------------------------------------
// A citation
// ---------------------------------------------------------------------------

TDlgCitation::TDlgCitation(const QString &documentsFolder, QWidget *parent)
    : QDialog(parent), documents_(documentsFolder)
{
    setWindowTitle(QStringLiteral("Источник"));
    setObjectName(QStringLiteral("DlgCitation"));

    // The archive box is editable with NoInsert, so a typed name is not added to the list. Source
    // reads it through currentText whether it was picked or typed.
    auto *archive = new QGroupBox(QStringLiteral("Архивное дело"));
    auto *archiveForm = new QFormLayout(archive);
    CmbBxArchive = new QComboBox;
    CmbBxArchive->setObjectName(QStringLiteral("CmbBxArchive"));
    CmbBxArchive->setEditable(true);
    CmbBxArchive->setInsertPolicy(QComboBox::NoInsert);
    CmbBxArchive->setAccessibleName(QStringLiteral("Архив"));
    archiveForm->addRow(QStringLiteral("&Архив"), CmbBxArchive);
    EdtFond = AddField(archiveForm, QStringLiteral("&Фонд"), "EdtFond");
    EdtInventory = AddField(archiveForm, QStringLiteral("&Опись"), "EdtInventory");
    EdtFile = AddField(archiveForm, QStringLiteral("&Дело"), "EdtFile");
    EdtLeaf = new QLineEdit;
    EdtLeaf->setObjectName(QStringLiteral("EdtLeaf"));
    EdtLeaf->setAccessibleName(QStringLiteral("Лист"));
    ChckBxVerso = new QCheckBox(QStringLiteral("о&б."));
    ChckBxVerso->setObjectName(QStringLiteral("ChckBxVerso"));
    ChckBxVerso->setAccessibleName(QStringLiteral("Оборот листа"));
    ChckBxVerso->setToolTip(QStringLiteral("Оборот листа"));
    // The leaf number and the verso box share one form row. The row label's buddy is the number
    // field, so the label's shortcut focuses it.
    auto *leafRow = new QHBoxLayout;
    leafRow->addWidget(EdtLeaf, 1);
    leafRow->addWidget(ChckBxVerso);
    auto *leafLabel = new QLabel(QStringLiteral("&Лист"));
    leafLabel->setBuddy(EdtLeaf);
    archiveForm->addRow(leafLabel, leafRow);
    EdtRecord = AddField(archiveForm, QStringLiteral("Номер &записи"), "EdtRecord");

    auto *other = new QGroupBox(QStringLiteral("Иной источник"));
    auto *otherForm = new QFormLayout(other);
    EdtTitle = AddField(otherForm, QStringLiteral("&Название"), "EdtTitle");
    EdtPage = AddField(otherForm, QStringLiteral("&Где в источнике"), "EdtPage");

    auto *rest = new QFormLayout;
    MmTranscript = NewMemo(QStringLiteral("Текст записи"), "MmTranscript");
    rest->addRow(QStringLiteral("&Текст записи"), MmTranscript);
    CmbBxQuality = new QComboBox;
    CmbBxQuality->setObjectName(QStringLiteral("CmbBxQuality"));
    CmbBxQuality->setAccessibleName(QStringLiteral("Надёжность"));
    // Item 0 means no quality is set and the QualityNames entries follow it, so an item's index is
    // the quality plus one.
    CmbBxQuality->addItem(QStringLiteral("не указана"));
    for (std::string_view name : QualityNames)
        CmbBxQuality->addItem(Q(name));
    rest->addRow(QStringLiteral("&Надёжность"), CmbBxQuality);

    LstScans = new QListWidget;
    LstScans->setObjectName(QStringLiteral("LstScans"));
    LstScans->setAccessibleName(QStringLiteral("Сканы"));
    LstScans->setMaximumHeight(80);
    BtnScanAdd = NewTextButton(QStringLiteral("Добавить &скан..."), "BtnScanAdd", QStringLiteral("Добавить скан"));
    BtnScanOpen = NewTextButton(QStringLiteral("Открыть"), "BtnScanOpen", QStringLiteral("Открыть скан"));
    BtnScanRemove = NewTextButton(QStringLiteral("Убрать"), "BtnScanRemove", QStringLiteral("Убрать скан из источника"));
    auto *scanButtons = new QVBoxLayout;
    scanButtons->addWidget(BtnScanAdd);
    scanButtons->addWidget(BtnScanOpen);
    scanButtons->addWidget(BtnScanRemove);
    scanButtons->addStretch();
    auto *scans = new QHBoxLayout;
    scans->addWidget(LstScans, 1);
    scans->addLayout(scanButtons);
    auto *scansLabel = new QLabel(QStringLiteral("С&каны"));
    scansLabel->setBuddy(LstScans);
    rest->addRow(scansLabel, scans);
    MmNote = NewMemo(QStringLiteral("Примечание"), "MmNote");
    MmNote->setMaximumHeight(60);
    rest->addRow(QStringLiteral("Приме&чание"), MmNote);

    LblCipher = new QLabel;
    LblCipher->setObjectName(QStringLiteral("LblCipher"));
    LblCipher->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LblCipher->setWordWrap(true);
    BtnCopyCipher = NewTextButton(QStringLiteral("&Копировать шифр"), "BtnCopyCipher", QStringLiteral("Копировать шифр"));
    auto *cipher = new QHBoxLayout;
    cipher->addWidget(LblCipher, 1);
    cipher->addWidget(BtnCopyCipher);

    auto *top = new QHBoxLayout;
    top->addWidget(archive, 1);
    top->addWidget(other, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(rest);
    layout->addLayout(cipher);
    layout->addWidget(OkCancel(this));

    // Every field that feeds the cipher recalculates it on change, including the archive box and
    // the verso box. So the label always shows what the copy button would put on the clipboard.
    for (QLineEdit *field : {EdtFond, EdtInventory, EdtFile, EdtLeaf, EdtRecord, EdtTitle, EdtPage})
        connect(field, &QLineEdit::textChanged, this, &TDlgCitation::UpdateCipher);
    connect(CmbBxArchive, &QComboBox::currentTextChanged, this, &TDlgCitation::UpdateCipher);
    connect(ChckBxVerso, &QCheckBox::toggled, this, &TDlgCitation::UpdateCipher);
    connect(BtnCopyCipher, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(CipherText()); });
    connect(BtnScanAdd, &QPushButton::clicked, this, &TDlgCitation::ScanAdd);
    connect(BtnScanOpen, &QPushButton::clicked, this, &TDlgCitation::ScanOpen);
    connect(BtnScanRemove, &QPushButton::clicked, this, &TDlgCitation::ScanRemove);
    // Activating a scan in the list opens it, the same as the Open button.
    connect(LstScans, &QListWidget::itemActivated, this, &TDlgCitation::ScanOpen);
    resize(640, 520);
}

void TDlgCitation::SetCitation(const TCitation &citation, const TSource &source, const std::vector<TSource> &sources)
{
    // The given citation and source are kept, so Citation and Source return the fields this dialog
    // does not show unchanged.
    citation_ = citation;
    source_ = source;
    CmbBxArchive->clear();
    // The list is rebuilt before the current text is set, so the source's own archive shows even
    // when it is not among those offered.
    CmbBxArchive->addItems(OfferedArchives(sources));
    CmbBxArchive->setCurrentText(Q(source.Archive));
    EdtFond->setText(Q(source.Fond));
    EdtInventory->setText(Q(source.Inventory));
    EdtFile->setText(Q(source.File));
    QString leaf;
    bool verso = false;
    SplitLeaf(citation.Leaf, leaf, verso);
    EdtLeaf->setText(leaf);
    ChckBxVerso->setChecked(verso);
    EdtRecord->setText(Q(citation.Record));
    EdtTitle->setText(Q(source.Title));
    EdtPage->setText(Q(citation.Page));
    MmTranscript->setPlainText(Q(citation.Transcript));
    // Quality 0 to 3 selects items 1 to 4; -1 and any other value show item 0. For example,
    // quality 2 selects item 3.
    CmbBxQuality->setCurrentIndex(citation.Quality >= 0 && citation.Quality < 4 ? citation.Quality + 1 : 0);
    LstScans->clear();
    for (const std::string &scan : citation.Scans)
        LstScans->addItem(Q(scan));
    MmNote->setPlainText(Q(citation.Note));
    // Called here as well as from the field signals, so the label is right even when loading
    // changes no field's text.
    UpdateCipher();
}

TCitation TDlgCitation::Citation() const
{
    TCitation c = citation_;
    // Example: "12" in the field with the box ticked is stored as "12 об.".
    c.Leaf = JoinLeaf(EdtLeaf->text(), ChckBxVerso->isChecked());
    c.Record = S(EdtRecord->text());
    c.Page = S(EdtPage->text());
    c.Transcript = MemoText(MmTranscript);
    // A mark the list cannot show stays as it was until one is chosen.
    if (CmbBxQuality->currentIndex() > 0 || citation_.Quality < 4)
        c.Quality = CmbBxQuality->currentIndex() - 1;
    // Scans are rebuilt from the list's text in row order, so a removal or an addition in the
    // dialog is reflected here.
    c.Scans.clear();
    for (int i = 0; i < LstScans->count(); ++i)
        c.Scans.push_back(LstScans->item(i)->text().toStdString());
    c.Note = MemoText(MmNote);
    return c;
}

TSource TDlgCitation::Source() const
{
    TSource s = source_;
    // The source's other fields come from source_; only the archive and the four text fields are
    // taken from the widgets, trimmed.
    s.Archive = S(CmbBxArchive->currentText());
    s.Fond = S(EdtFond->text());
    s.Inventory = S(EdtInventory->text());
    s.File = S(EdtFile->text());
    s.Title = S(EdtTitle->text());
    return s;
}

QString TDlgCitation::CipherText() const
{
    // Built from what the fields hold now, not from what was loaded, through the one-citation
    // record.
    const TCardDetails one = OneCitation(Citation(), Source());
    return Q(CitationText(one, one.Citations.front()));
}

void TDlgCitation::UpdateCipher()
{
    const QString text = CipherText();
    // An empty cipher shows a dash and disables copying.
    LblCipher->setText(text.isEmpty() ? QStringLiteral("Шифр: —") : QStringLiteral("Шифр: ") + text);
    // The accessible name follows the text, so a screen reader reads the current cipher.
    LblCipher->setAccessibleName(LblCipher->text());
    BtnCopyCipher->setEnabled(!text.isEmpty());
}

void TDlgCitation::ScanAdd()
{
    // An empty name means the user cancelled or the add failed, and the user has already been told
    // why; only the name is kept in the citation.
    const QString name = AddDocument(this, documents_);
    if (name.isEmpty())
        return;
    // A name already listed is not added twice; either way, the last row is then selected.
    if (LstScans->findItems(name, Qt::MatchExactly).isEmpty())
        LstScans->addItem(name);
    LstScans->setCurrentRow(LstScans->count() - 1);
}

void TDlgCitation::ScanOpen()
{
    // The scan's path is the documents folder and the name joined with '/'. Nothing happens when
    // no row is selected.
    if (QListWidgetItem *item = LstScans->currentItem())
        ShellOpenFile(window(), (documents_ + QLatin1Char('/') + item->text()).toStdString(),
                      (documents_ + QLatin1Char('/')).toStdString());
}

// Deleting the current item removes it from the list. With no selection, currentItem is null and
// deleting null does nothing.
void TDlgCitation::ScanRemove()
{
    // The file stays among the card's documents.
    delete LstScans->currentItem();
}

// ---------------------------------------------------------------------------
// A participant
// ---------------------------------------------------------------------------

TDlgParticipant::TDlgParticipant(const std::string &storagePath, const TPersonPicker &picker, QWidget *parent)
    : QDialog(parent), storagePath_(storagePath), picker_(picker)
{
    setWindowTitle(QStringLiteral("Участник события"));
    setObjectName(QStringLiteral("DlgParticipant"));
    auto *form = new QFormLayout;
    CmbBxRole = new QComboBox;
    CmbBxRole->setObjectName(QStringLiteral("CmbBxRole"));
    // The role box is editable, so the roles from ParticipantRoles are suggestions and any typed
    // text becomes the role through currentText.
    CmbBxRole->setEditable(true);
    CmbBxRole->setInsertPolicy(QComboBox::NoInsert);
    CmbBxRole->setAccessibleName(QStringLiteral("Роль"));
    for (std::string_view role : ParticipantRoles)
        CmbBxRole->addItem(Q(role));
    form->addRow(QStringLiteral("&Роль"), CmbBxRole);
    EdtName = AddField(form, QStringLiteral("&Имя в записи"), "EdtName");
    EdtCard = new QLineEdit;
    EdtCard->setObjectName(QStringLiteral("EdtCard"));
    // The card field is read-only; only the choose and no-card buttons change it, both through
    // SetCard.
    EdtCard->setReadOnly(true);
    EdtCard->setAccessibleName(QStringLiteral("Карточка"));
    BtnCard = NewTextButton(QStringLiteral("&Выбрать..."), "BtnCard", QStringLiteral("Выбрать карточку участника"));
    BtnNoCard = NewTextButton(QStringLiteral("&Без карточки"), "BtnNoCard", QStringLiteral("Участник без карточки"));
    auto *cardRow = new QHBoxLayout;
    cardRow->addWidget(EdtCard, 1);
    cardRow->addWidget(BtnCard);
    cardRow->addWidget(BtnNoCard);
    auto *cardLabel = new QLabel(QStringLiteral("&Карточка"));
    // The label's buddy is the choose button, because the read-only field cannot be edited.
    cardLabel->setBuddy(BtnCard);
    form->addRow(cardLabel, cardRow);
    MmNote = NewMemo(QStringLiteral("Примечание"), "MmNote");
    MmNote->setMaximumHeight(70);
    form->addRow(QStringLiteral("&Примечание"), MmNote);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
    connect(BtnCard, &QPushButton::clicked, this, &TDlgParticipant::ChooseCard);
    // The no-card button clears the link by setting an empty identifier.
    connect(BtnNoCard, &QPushButton::clicked, this, [this] { SetCard({}); });
    resize(480, 220);
}

void TDlgParticipant::SetParticipant(const TParticipant &participant)
{
    participant_ = participant;
    CmbBxRole->setCurrentText(Q(participant.Role));
    EdtName->setText(Q(participant.Name));
    // SetCard also writes participant_.Card, so the card survives into Participant().
    SetCard(participant.Card);
    MmNote->setPlainText(Q(participant.Note));
}

TParticipant TDlgParticipant::Participant() const
{
    // The card is not read from a widget: SetCard keeps it in participant_, so the copy already
    // holds it.
    TParticipant p = participant_;
    p.Role = S(CmbBxRole->currentText());
    p.Name = S(EdtName->text());
    p.Note = MemoText(MmNote);
    return p;
}

void TDlgParticipant::SetCard(const std::string &identifier)
{
    participant_.Card = identifier;
    // Shows the card's display name, or nothing when there is no card. The no-card button is
    // enabled only when there is a link to clear.
    EdtCard->setText(identifier.empty() ? QString() : Q(PersonDisplayName(storagePath_, identifier)));
    BtnNoCard->setEnabled(!identifier.empty());
}

void TDlgParticipant::ChooseCard()
{
    std::string identifier;
    // With no picker, or a picker that returns false, the card stays as it was.
    if (!picker_ || !picker_(this, identifier))
        return;
    SetCard(identifier);
    // The name as the record writes it defaults to the card's.
    if (!identifier.empty() && EdtName->text().trimmed().isEmpty())
        EdtName->setText(EdtCard->text());
}

// ---------------------------------------------------------------------------
// An event
// ---------------------------------------------------------------------------

TDlgEvent::TDlgEvent(const std::string &storagePath, const QString &documentsFolder, const TPersonPicker &picker,
                     QWidget *parent)
    : QDialog(parent), storagePath_(storagePath), documents_(documentsFolder), picker_(picker)
{
    setWindowTitle(QStringLiteral("Событие"));
    setObjectName(QStringLiteral("DlgEvent"));

    auto *form = new QFormLayout;
    CmbBxKind = new QComboBox;
    CmbBxKind->setObjectName(QStringLiteral("CmbBxKind"));
    CmbBxKind->setAccessibleName(QStringLiteral("Событие"));
    // The box's index equals the position in EventKinds(); SetEvent, Event and KindChange all rely
    // on that order.
    for (const TEventKindInfo &kind : EventKinds())
        CmbBxKind->addItem(Q(kind.Name));
    form->addRow(QStringLiteral("&Событие"), CmbBxKind);
    EdtType = AddField(form, QStringLiteral("&Название, уточнение"), "EdtType");
    EdtDate = new QLineEdit;
    EdtDate->setObjectName(QStringLiteral("EdtDate"));
    // Read-only: the date changes only through ChooseDate, which edits event_.Date.
    EdtDate->setReadOnly(true);
    EdtDate->setAccessibleName(QStringLiteral("Дата"));
    BtnDate = NewTextButton(QStringLiteral("&Дата..."), "BtnDate", QStringLiteral("Выбрать дату"));
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(EdtDate, 1);
    dateRow->addWidget(BtnDate);
    auto *dateLabel = new QLabel(QStringLiteral("Дата"));
    dateLabel->setBuddy(BtnDate);
    form->addRow(dateLabel, dateRow);
    EdtPlace = AddField(form, QStringLiteral("&Место"), "EdtPlace");
    EdtAge = AddField(form, QStringLiteral("&Возраст"), "EdtAge");
    EdtCause = AddField(form, QStringLiteral("При&чина"), "EdtCause");
    EdtCause->setToolTip(QStringLiteral("Причина смерти или иного события"));
    EdtDescription = AddField(form, QStringLiteral("&Описание"), "EdtDescription");

    LstParticipants = new QTreeWidget;
    LstParticipants->setObjectName(QStringLiteral("LstParticipants"));
    LstParticipants->setAccessibleName(QStringLiteral("Участники"));
    LstParticipants->setRootIsDecorated(false);
    LstParticipants->setHeaderLabels({QStringLiteral("Роль"), QStringLiteral("Имя"), QStringLiteral("Карточка")});
    BtnParticipantAdd = NewTextButton(QStringLiteral("Добавить &участника..."), "BtnParticipantAdd",
                                  QStringLiteral("Добавить участника"));
    BtnParticipantEdit = NewTextButton(QStringLiteral("Изменить"), "BtnParticipantEdit", QStringLiteral("Изменить участника"));
    BtnParticipantRemove = NewTextButton(QStringLiteral("Удалить"), "BtnParticipantRemove", QStringLiteral("Удалить участника"));
    auto *participantButtons = new QVBoxLayout;
    for (QPushButton *b : {BtnParticipantAdd, BtnParticipantEdit, BtnParticipantRemove})
        participantButtons->addWidget(b);
    participantButtons->addStretch();
    auto *participants = new QGroupBox(QStringLiteral("Участники (восприемники, свидетели, ...)"));
    auto *participantsLayout = new QHBoxLayout(participants);
    participantsLayout->addWidget(LstParticipants, 1);
    participantsLayout->addLayout(participantButtons);

    LstCitations = new QListWidget;
    LstCitations->setObjectName(QStringLiteral("LstCitations"));
    LstCitations->setAccessibleName(QStringLiteral("Источники"));
    BtnCitationAdd = NewTextButton(QStringLiteral("Добавить ис&точник..."), "BtnCitationAdd", QStringLiteral("Добавить источник"));
    BtnCitationEdit = NewTextButton(QStringLiteral("Изменить"), "BtnCitationEdit", QStringLiteral("Изменить источник"));
    BtnCitationRemove = NewTextButton(QStringLiteral("Удалить"), "BtnCitationRemove", QStringLiteral("Удалить источник"));
    BtnCitationCopy = NewTextButton(QStringLiteral("Копировать шифр"), "BtnCitationCopy", QStringLiteral("Копировать шифр"));
    auto *citationButtons = new QVBoxLayout;
    for (QPushButton *b : {BtnCitationAdd, BtnCitationEdit, BtnCitationRemove, BtnCitationCopy})
        citationButtons->addWidget(b);
    citationButtons->addStretch();
    auto *citations = new QGroupBox(QStringLiteral("Источники"));
    auto *citationsLayout = new QHBoxLayout(citations);
    citationsLayout->addWidget(LstCitations, 1);
    citationsLayout->addLayout(citationButtons);

    MmNote = NewMemo(QStringLiteral("Примечание"), "MmNote");
    MmNote->setMaximumHeight(70);
    auto *noteForm = new QFormLayout;
    noteForm->addRow(QStringLiteral("Приме&чание"), MmNote);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(participants, 1);
    layout->addWidget(citations, 1);
    layout->addLayout(noteForm);
    layout->addWidget(OkCancel(this));

    // A change of kind updates the type field's placeholder.
    connect(CmbBxKind, &QComboBox::currentIndexChanged, this, &TDlgEvent::KindChange);
    connect(BtnDate, &QPushButton::clicked, this, &TDlgEvent::ChooseDate);
    // -1 makes EditParticipant and EditCitation add a new item rather than edit one.
    connect(BtnParticipantAdd, &QPushButton::clicked, this, [this] { EditParticipant(-1); });
    connect(BtnParticipantEdit, &QPushButton::clicked, this,
            [this] { EditParticipant(LstParticipants->indexOfTopLevelItem(LstParticipants->currentItem())); });
    connect(LstParticipants, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { EditParticipant(LstParticipants->indexOfTopLevelItem(item)); });
    connect(BtnParticipantRemove, &QPushButton::clicked, this, &TDlgEvent::RemoveParticipant);
    connect(BtnCitationAdd, &QPushButton::clicked, this, [this] { EditCitation(-1); });
    connect(BtnCitationEdit, &QPushButton::clicked, this, [this] { EditCitation(LstCitations->currentRow()); });
    connect(LstCitations, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { EditCitation(LstCitations->row(item)); });
    connect(BtnCitationRemove, &QPushButton::clicked, this, &TDlgEvent::RemoveCitation);
    connect(BtnCitationCopy, &QPushButton::clicked, this, &TDlgEvent::CopyCitation);
    resize(620, 640);
}

void TDlgEvent::SetEvent(const TEvent &event, const std::vector<TSource> &sources)
{
    event_ = event;
    sources_ = sources;
    const auto kinds = EventKinds();
    // A kind missing from the list gives index -1 and a blank box; Event then keeps the stored
    // kind.
    const auto at = std::find_if(kinds.begin(), kinds.end(), [&](const TEventKindInfo &k) { return k.Kind == event.Kind; });
    CmbBxKind->setCurrentIndex(at == kinds.end() ? -1 : static_cast<int>(at - kinds.begin()));
    EdtType->setText(Q(event.Type));
    EdtDate->setText(Q(DateValueText(event.Date)));
    EdtPlace->setText(Q(event.Place));
    EdtAge->setText(Q(event.Age));
    EdtCause->setText(Q(event.Cause));
    EdtDescription->setText(Q(event.Description));
    MmNote->setPlainText(Q(event.Note));
    FillParticipants();
    FillCitations();
    // Called explicitly because setting the same index as before emits no currentIndexChanged, so
    // the placeholder would otherwise stay stale.
    KindChange();
}

TEvent TDlgEvent::Event() const
{
    // Date, participants and citations are not read from widgets; ChooseDate, EditParticipant and
    // EditCitation update event_ directly.
    TEvent e = event_;
    const int kind = CmbBxKind->currentIndex();
    // A blank box (index -1) leaves the kind as stored.
    if (kind >= 0 && static_cast<std::size_t>(kind) < EventKinds().size())
        e.Kind = EventKinds()[static_cast<std::size_t>(kind)].Kind;
    e.Type = S(EdtType->text());
    e.Place = S(EdtPlace->text());
    e.Age = S(EdtAge->text());
    e.Cause = S(EdtCause->text());
    e.Description = S(EdtDescription->text());
    e.Note = MemoText(MmNote);
    return e;
}

void TDlgEvent::KindChange()
{
    // The kind is taken through Event(), so the box index is mapped to a kind the same way as on
    // OK.
    const bool other = Event().Kind == TEventKind::Other;
    EdtType->setPlaceholderText(other ? QStringLiteral("название события") : QString());
}

void TDlgEvent::ChooseDate()
{
    // The date dialog edits event_.Date in place; the shown text is refreshed only when it returns
    // true.
    if (ExecuteDateDialog(event_.Date, this))
        EdtDate->setText(Q(DateValueText(event_.Date)));
}

void TDlgEvent::FillParticipants()
{
    // Rows follow event_.Participants in order, so a row's index is the vector index. Edit and
    // Remove are disabled when there are none.
    LstParticipants->clear();
    for (const TParticipant &p : event_.Participants) {
        auto *item = new QTreeWidgetItem(LstParticipants);
        item->setText(0, Q(p.Role));
        item->setText(1, Q(p.Name));
        item->setText(2, p.Card.empty() ? QStringLiteral("—") : Q(PersonDisplayName(storagePath_, p.Card)));
    }
    LstParticipants->resizeColumnToContents(0);
    BtnParticipantEdit->setEnabled(!event_.Participants.empty());
    BtnParticipantRemove->setEnabled(!event_.Participants.empty());
}

void TDlgEvent::FillCitations()
{
    LstCitations->clear();
    // The view holds the card's sources, so each citation's Source index resolves to its archive
    // and fond.
    TCardDetails view;
    view.Sources = sources_;
    for (const TCitation &c : event_.Citations) {
        const std::string text = CitationText(view, c);
        LstCitations->addItem(text.empty() ? QStringLiteral("(источник не указан)") : Q(text));
    }
    for (QPushButton *b : {BtnCitationEdit, BtnCitationRemove, BtnCitationCopy})
        b->setEnabled(!event_.Citations.empty());
}

void TDlgEvent::EditParticipant(int index)
{
    // An index past the list returns at once; a negative one opens a blank participant to add.
    if (index >= static_cast<int>(event_.Participants.size()))
        return;
    TDlgParticipant dialog(storagePath_, picker_, this);
    if (index >= 0)
        dialog.SetParticipant(event_.Participants[static_cast<std::size_t>(index)]);
    else
        dialog.SetParticipant(TParticipant{});
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (index >= 0)
        event_.Participants[static_cast<std::size_t>(index)] = dialog.Participant();
    else
        event_.Participants.push_back(dialog.Participant());
    FillParticipants();
    // Selects the edited row, or the new last row after an add.
    LstParticipants->setCurrentItem(
        LstParticipants->topLevelItem(index >= 0 ? index : static_cast<int>(event_.Participants.size()) - 1));
}

void TDlgEvent::RemoveParticipant()
{
    const int index = LstParticipants->indexOfTopLevelItem(LstParticipants->currentItem());
    if (index < 0 || index >= static_cast<int>(event_.Participants.size()))
        return;
    event_.Participants.erase(event_.Participants.begin() + index);
    FillParticipants();
}

void TDlgEvent::EditCitation(int index)
{
    if (index >= static_cast<int>(event_.Citations.size()))
        return;
    TCitation citation = index >= 0 ? event_.Citations[static_cast<std::size_t>(index)] : TCitation{};
    // A negative Source or one past sources_, as for a new citation, opens with a blank source.
    const TSource source = citation.Source >= 0 && static_cast<std::size_t>(citation.Source) < sources_.size()
                               ? sources_[static_cast<std::size_t>(citation.Source)]
                               : TSource{};
    TDlgCitation dialog(documents_, this);
    // The archives of the whole storage are offered as well as the card's.
    std::vector<TSource> offered = sources_;
    // Storage sources only widen the archive suggestions; sources_ itself is not extended by them.
    if (!storagePath_.empty())
        for (TSource &s : StorageSources(storagePath_))
            offered.push_back(std::move(s));
    dialog.SetCitation(citation, source, offered);
    if (dialog.exec() != QDialog::Accepted)
        return;
    citation = dialog.Citation();
    const TSource edited = dialog.Source();
    // The index PlaceSource returns for the edited source within sources_ becomes the citation's
    // Source. The caller reads sources_ back through Sources().
    citation.Source = PlaceSource(sources_, edited);
    // A typed archive not yet offered is saved for later dialogs.
    RememberArchive(edited.Archive);
    if (index >= 0)
        event_.Citations[static_cast<std::size_t>(index)] = citation;
    else
        event_.Citations.push_back(citation);
    FillCitations();
    // Selects the edited row, or the new last row after an add.
    LstCitations->setCurrentRow(index >= 0 ? index : LstCitations->count() - 1);
}

void TDlgEvent::RemoveCitation()
{
    const int index = LstCitations->currentRow();
    if (index < 0 || index >= static_cast<int>(event_.Citations.size()))
        return;
    // Only the citation goes; its source stays in sources_.
    event_.Citations.erase(event_.Citations.begin() + index);
    FillCitations();
}

void TDlgEvent::CopyCitation()
{
    // Copies the selected line, or the first one when none is selected, and does nothing on an
    // empty list.
    if (QListWidgetItem *item = LstCitations->currentItem() ? LstCitations->currentItem() : LstCitations->item(0))
        QApplication::clipboard()->setText(item->text());
}
