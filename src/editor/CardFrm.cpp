#include "editor/CardFrm.h"

#include "gedcom/GedcomMapping.h"
#include "ui/Dialogs.h"
#include "ui/Icons.h"
#include "editor/Documents.h"
#include "editor/EventsPanel.h"
#include "editor/SectionEvents.h"
#include "store/FolderTemplate.h"
#include "editor/PhotoPanel.h"
#include "frames/DateDlg.h"
#include "frames/PersonList.h"
#include "store/CardDate.h"
#include "store/CardDetails.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/Clock.h"
#include "store/CommaText.h"
#include "store/DisplayText.h"
#include "store/FileIO.h"
#include "store/Links.h"
#include "store/ListText.h"
#include "store/NameForms.h"
#include "store/Options.h"
#include "store/Leftovers.h"
#include "store/SourceIndex.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

// The text of a plain-text widget without the widget's own substitutions
// (no-break spaces stay what they are); every line break as "\n".
QString RawText(const QPlainTextEdit *edit)
{
    QString text = edit->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

// The lines of a memo: an empty text has none, and a final line break adds no
// empty line, so one empty line is the text "\n".
QStringList MemoLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

// The side button that opens a chooser (a date, a person): three dots, the
// same under every desktop theme.
QIcon ChooserIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QApplication::palette().color(QPalette::ButtonText));
    for (int x : {3, 8, 13})
        painter.drawEllipse(QPointF(x, 11), 1.5, 1.5);
    return QIcon(pixmap);
}

// A field sets its cursor after a new text, and a text wider than the field
// then shows its end; a name is read from its beginning.
void ShowText(QLineEdit *field, const QString &text)
{
    field->setText(text);
    field->setCursorPosition(0);
}

// A field with a button beside it that opens its chooser. The button is in
// the Tab order (a button drawn inside the field is not) and its caption is
// what a screen reader says for it; the image is all it shows. The caller
// lays out the field and *tool side by side (FieldRow).
QLineEdit *NewButtonField(QWidget *parent, const char *objectName, const QIcon &icon, QAction **button,
                          const QString &buttonCaption, QToolButton **tool)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(objectName));
    *button = new QAction(icon, buttonCaption, field);
    (*button)->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("Button"));
    (*button)->setToolTip(buttonCaption);
    *tool = new QToolButton(parent);
    (*tool)->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("Btn"));
    (*tool)->setDefaultAction(*button);
    (*tool)->setAutoRaise(true);
    (*tool)->setFocusPolicy(Qt::StrongFocus);
    (*tool)->setAccessibleName(buttonCaption);
    return field;
}

QHBoxLayout *FieldRow(QLineEdit *field, QToolButton *tool)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(field, 1);
    row->addWidget(tool);
    return row;
}

std::string ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw TStoreError("Не удалось прочитать файл \"" + path + "\".");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a file, or nothing when there is no such file (or it cannot be
// read: that too differs from what was read before).
std::optional<std::string> FileBytes(const std::string &path)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    try {
        return ReadWholeFile(path);
    } catch (const TStoreError &) {
        return std::nullopt;
    }
}

std::string DetailsFilePath(const std::string &storagePath, const std::string &identifier)
{
    const std::string folder = CardFolderPath(storagePath, identifier);
    return folder.empty() ? std::string() : folder + "/" + std::string(CardDetailsFileName);
}

} // namespace

TFrmCard::TFrmCard(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Карточка"));
    setMinimumSize(382, 520);
    setSizeGripEnabled(true);

    PgCntrl = new QTabWidget(this);
    PgCntrl->setObjectName(QStringLiteral("PgCntrl"));
    TbShtMain = new QWidget;
    TbShtMain->setObjectName(QStringLiteral("TbShtMain"));
    TbShtRelations = new QWidget;
    TbShtRelations->setObjectName(QStringLiteral("TbShtRelations"));
    TbShtEvents = new QWidget;
    TbShtEvents->setObjectName(QStringLiteral("TbShtEvents"));
    EventsPanel = new TEventsPanel(TbShtEvents);
    (new QVBoxLayout(TbShtEvents))->addWidget(EventsPanel);
    TbShtBiography = new QWidget;
    TbShtBiography->setObjectName(QStringLiteral("TbShtBiography"));
    TbShtDocuments = new QWidget;
    TbShtDocuments->setObjectName(QStringLiteral("TbShtDocuments"));
    DocumentsPanel = new TDocumentsPanel(TbShtDocuments);
    (new QVBoxLayout(TbShtDocuments))->addWidget(DocumentsPanel);
    PgCntrl->addTab(TbShtMain, QStringLiteral("Общие"));
    PgCntrl->addTab(TbShtRelations, QStringLiteral("Родство"));
    PgCntrl->addTab(TbShtEvents, QStringLiteral("События"));
    PgCntrl->addTab(TbShtBiography, QStringLiteral("Биография"));
    PgCntrl->addTab(TbShtDocuments, QStringLiteral("Документы"));

    BuildMainPage();
    BuildRelationsPage();
    connect(EventsPanel, &TEventsPanel::EventsEdited, this, &TFrmCard::TakeEventDates);
    connect(EventsPanel, &TEventsPanel::ParseRequested, this, &TFrmCard::ParseSectionClick);

    MmBiography = new QPlainTextEdit(TbShtBiography);
    MmBiography->setAccessibleName(QStringLiteral("Биография"));
    MmBiography->setObjectName(QStringLiteral("MmBiography"));
    auto *biographyLayout = new QVBoxLayout(TbShtBiography);
    biographyLayout->addWidget(MmBiography);

    BtnPnl = new QDialogButtonBox(this);
    BtnPnl->setObjectName(QStringLiteral("BtnPnl"));
    BtnOK = BtnPnl->addButton(QStringLiteral("&ОК"), QDialogButtonBox::AcceptRole);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancel = BtnPnl->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnPnl, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(BtnPnl, &QDialogButtonBox::rejected, this, &QDialog::reject);

    StsBr = new QStatusBar(this);
    StsBr->setObjectName(QStringLiteral("StsBr"));
    StsBr->setSizeGripEnabled(false);

    auto *body = new QVBoxLayout;
    body->addWidget(PgCntrl);
    body->addWidget(BtnPnl);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    body->setContentsMargins(margin, margin, margin, margin / 2);
    layout->addLayout(body);
    layout->addWidget(StsBr);

    setTabOrder(EdtName, EdtPatronymic);
    setTabOrder(EdtPatronymic, EdtSurname);
    setTabOrder(EdtSurname, EdtBirthday);
    setTabOrder(EdtBirthday, BtnBirthday);
    setTabOrder(BtnBirthday, ChckBxObit);
    setTabOrder(ChckBxObit, EdtObit);
    setTabOrder(EdtObit, BtnObit);
    setTabOrder(BtnObit, CmbBxSex);
    setTabOrder(CmbBxSex, PhotoPanel->BtnPhotoInsert);
    setTabOrder(PhotoPanel->BtnPhotoInsert, PhotoPanel->BtnPhotoDelete);
    setTabOrder(PhotoPanel->BtnPhotoDelete, MmComment);
    setTabOrder(MmComment, EdtPersonID);
    setTabOrder(EdtPersonID, BtnPersonID);
    setTabOrder(EdtBtnMother, BtnMother);
    setTabOrder(BtnMother, EdtBtnFather);
    setTabOrder(EdtBtnFather, BtnFather);

    // The folder field follows the template while automatic renaming is on.
    EdtPersonID->setReadOnly(Options.AutoRename);
    PrsnLstBrothers->SetReadOnly(true);

    resize(701, 535);
    // The window opens on its tabs, not in a names field: entering one opens
    // the names memo over it.
    PgCntrl->tabBar()->setFocus();
}

void TFrmCard::BuildMainPage()
{
    QWidget *page = TbShtMain;
    auto *grid = new QGridLayout(page);
    int row = 0;

    auto addNameField = [&](const char *objectName, const QString &caption, const QString &hint) {
        auto *field = new QLineEdit(page);
        field->setObjectName(QString::fromLatin1(objectName));
        // Never typed into: the names memo edits the variants.
        field->setReadOnly(true);
        field->setToolTip(hint);
        field->setStatusTip(hint);
        field->installEventFilter(this);
        auto *label = new QLabel(caption, page);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
        return field;
    };
    EdtName = addNameField("EdtName", QStringLiteral("Имя"),
                           QStringLiteral("Имя. В случае смены имени, они перечисляются в хронологическом порядке"));
    EdtPatronymic = addNameField("EdtPatronymic", QStringLiteral("Отчество"), QStringLiteral("Отчество"));
    EdtSurname = addNameField("EdtSurname", QStringLiteral("Фамилия"),
                              QStringLiteral("Фамилия. В случае смены фамилии, перечисляются в хронологическом порядке"));

    // Dates are typed (as the field shows them, or as numbers) or chosen in
    // the date dialog.
    const QString dateHint = QStringLiteral("Дата: ДД.ММ.ГГГГ, ММ.ГГГГ или ГГГГ; Enter, пробел или Alt+Вниз "
                                            "открывают выбор даты");
    EdtBirthday = NewButtonField(page, "EdtBirthday", ChooserIcon(), &EdtBirthdayButton,
                                 QStringLiteral("Выбрать день рождения"), &BtnBirthday);
    EdtBirthday->setStatusTip(dateHint);
    EdtBirthday->installEventFilter(this);
    LblBirthday = new QLabel(QStringLiteral("День рождения"), page);
    LblBirthday->setObjectName(QStringLiteral("LblBirthday"));
    LblBirthday->setBuddy(EdtBirthday);
    grid->addWidget(LblBirthday, row, 0);
    grid->addLayout(FieldRow(EdtBirthday, BtnBirthday), row, 1);
    ++row;

    // The box says whether the person is known to have died; its caption
    // stays when the date field is hidden (a new card).
    ChckBxObit = new QCheckBox(QStringLiteral("День смерти"), page);
    ChckBxObit->setObjectName(QStringLiteral("ChckBxObit"));
    ChckBxObit->setToolTip(QStringLiteral("Отметьте, если известно, что человек умер"));
    ChckBxObit->setAccessibleName(QStringLiteral("День смерти известен"));
    EdtObit = NewButtonField(page, "EdtObit", ChooserIcon(), &EdtObitButton, QStringLiteral("Выбрать день смерти"),
                             &BtnObit);
    EdtObit->setAccessibleName(QStringLiteral("День смерти"));
    EdtObit->setStatusTip(dateHint);
    EdtObit->installEventFilter(this);
    grid->addWidget(ChckBxObit, row, 0);
    grid->addLayout(FieldRow(EdtObit, BtnObit), row, 1);
    // Keep the row's height while the field is hidden.
    grid->setRowMinimumHeight(row, EdtObit->sizeHint().height());
    EdtObit->hide();
    BtnObit->hide();
    ++row;

    CmbBxSex = new QComboBox(page);
    CmbBxSex->setObjectName(QStringLiteral("CmbBxSex"));
    // The names the list shows, so that the unknown sex has one name everywhere.
    for (const std::string_view sex : SexNames)
        CmbBxSex->addItem(QString::fromUtf8(sex.data(), qsizetype(sex.size())));
    auto *sexLabel = new QLabel(QStringLiteral("Пол"), page);
    sexLabel->setBuddy(CmbBxSex);
    grid->addWidget(sexLabel, row, 0);
    grid->addWidget(CmbBxSex, row, 1);
    // Only the user's choice proposes names, not a card being loaded.
    connect(CmbBxSex, &QComboBox::activated, this, &TFrmCard::ProposeNames);
    ++row;

    PnlPhoto = new QWidget(page);
    PnlPhoto->setObjectName(QStringLiteral("PnlPhoto"));
    auto *photoLayout = new QVBoxLayout(PnlPhoto);
    photoLayout->setContentsMargins(0, 0, 0, 0);
    PhotoPanel = new TPhotoPanel(PnlPhoto);
    photoLayout->addWidget(PhotoPanel);
    grid->addWidget(PnlPhoto, 0, 2, row, 1, Qt::AlignTop | Qt::AlignRight);

    auto *commentLabel = new QLabel(QStringLiteral("Краткий комментарий"), page);
    grid->addWidget(commentLabel, row++, 0, 1, 3);
    MmComment = new QPlainTextEdit(page);
    MmComment->setObjectName(QStringLiteral("MmComment"));
    MmComment->setTabChangesFocus(true);
    MmComment->installEventFilter(this);
    commentLabel->setBuddy(MmComment);
    grid->addWidget(MmComment, row++, 0, 1, 3);

    EdtPersonID = NewButtonField(page, "EdtPersonID", CommandImage(6), &EdtPersonIDButton,
                                 QStringLiteral("Показать папку карточки"), &BtnPersonID);
    auto *folderLabel = new QLabel(QStringLiteral("Папка"), page);
    folderLabel->setBuddy(EdtPersonID);
    grid->addWidget(folderLabel, row, 0);
    grid->addLayout(FieldRow(EdtPersonID, BtnPersonID), row, 1, 1, 2);
    ++row;

    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row - 2, 1);

    // Laid over the names field being edited, outside the layout.
    MmNames = new QPlainTextEdit(page);
    MmNames->setAccessibleName(QStringLiteral("Варианты, по одному в строке"));
    MmNames->setObjectName(QStringLiteral("MmNames"));
    MmNames->setFocusPolicy(Qt::ClickFocus);
    MmNames->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MmNames->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MmNames->setLineWrapMode(QPlainTextEdit::NoWrap);
    MmNames->installEventFilter(this);
    MmNames->hide();

    connect(EdtBirthdayButton, &QAction::triggered, this, &TFrmCard::EdtBirthdayButtonClick);
    connect(EdtObitButton, &QAction::triggered, this, &TFrmCard::EdtObitButtonClick);
    connect(EdtPersonIDButton, &QAction::triggered, this, &TFrmCard::EdtPersonIDButtonClick);
    connect(ChckBxObit, &QCheckBox::toggled, this, &TFrmCard::ChckBxObitChange);
}

void TFrmCard::BuildRelationsPage()
{
    QWidget *page = TbShtRelations;
    auto *layout = new QHBoxLayout(page);

    GrpBxBorned = new QGroupBox(QStringLiteral("По рождению"), page);
    GrpBxBorned->setObjectName(QStringLiteral("GrpBxBorned"));
    GrpBxNewFamily = new QGroupBox(QStringLiteral("По браку"), page);
    GrpBxNewFamily->setObjectName(QStringLiteral("GrpBxNewFamily"));
    GrpBxNewFamily->setFixedWidth(345);
    layout->addWidget(GrpBxBorned, 1);
    layout->addWidget(GrpBxNewFamily);

    QIcon personIcon = ChooserIcon();
    auto parentField = [&](const char *objectName, QAction **button, const QString &buttonCaption,
                           QToolButton **tool) {
        QLineEdit *field = NewButtonField(GrpBxBorned, objectName, personIcon, button, buttonCaption, tool);
        field->setReadOnly(true);
        field->installEventFilter(this);
        field->setStatusTip(QStringLiteral("Enter, пробел или Alt+Вниз: %1").arg(buttonCaption.toLower()));
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        field->setPalette(palette);
        return field;
    };
    auto label = [](const char *objectName, const QString &caption, QWidget *parent, QWidget *field) {
        auto *l = new QLabel(caption, parent);
        l->setObjectName(QString::fromLatin1(objectName));
        l->setBuddy(field);
        // A list takes no name from its label.
        field->setAccessibleName(caption);
        return l;
    };

    auto *borned = new QVBoxLayout(GrpBxBorned);
    EdtBtnMother = parentField("EdtBtnMother", &EdtBtnMotherButton, QStringLiteral("Выбрать мать"), &BtnMother);
    EdtBtnFather = parentField("EdtBtnFather", &EdtBtnFatherButton, QStringLiteral("Выбрать отца"), &BtnFather);
    PrsnLstBrothers = new TFrmPersonList(GrpBxBorned);
    PrsnLstBrothers->setObjectName(QStringLiteral("PrsnLstBrothers"));
    borned->addWidget(label("LblMother", QStringLiteral("Мать"), GrpBxBorned, EdtBtnMother));
    borned->addLayout(FieldRow(EdtBtnMother, BtnMother));
    borned->addWidget(label("LblFather", QStringLiteral("Отец"), GrpBxBorned, EdtBtnFather));
    borned->addLayout(FieldRow(EdtBtnFather, BtnFather));
    borned->addWidget(label("LblBrothers", QStringLiteral("Братья и сестры"), GrpBxBorned, PrsnLstBrothers->LstBxPersons));
    borned->addWidget(PrsnLstBrothers, 1);

    auto *family = new QVBoxLayout(GrpBxNewFamily);
    PrsnLstSpouses = new TFrmPersonList(GrpBxNewFamily);
    PrsnLstSpouses->setObjectName(QStringLiteral("PrsnLstSpouses"));
    PrsnLstSpouses->setFixedHeight(102);
    PrsnLstChildren = new TFrmPersonList(GrpBxNewFamily);
    PrsnLstChildren->setObjectName(QStringLiteral("PrsnLstChildren"));
    family->addWidget(label("LblSpouse", QStringLiteral("Супруг(а)"), GrpBxNewFamily, PrsnLstSpouses->LstBxPersons));
    family->addWidget(PrsnLstSpouses);
    family->addWidget(label("lblChildren", QStringLiteral("Дети"), GrpBxNewFamily, PrsnLstChildren->LstBxPersons));
    family->addWidget(PrsnLstChildren, 1);

    connect(EdtBtnMotherButton, &QAction::triggered, this, &TFrmCard::EdtBtnMotherButtonClick);
    connect(EdtBtnFatherButton, &QAction::triggered, this, &TFrmCard::EdtBtnFatherButtonClick);
    // The remove buttons follow the lists as the user adds and removes people.
    connect(PrsnLstSpouses, &TFrmPersonList::PersonsChanged, this, &TFrmCard::UpdateRemoveButtons);
    connect(PrsnLstChildren, &TFrmPersonList::PersonsChanged, this, &TFrmCard::UpdateRemoveButtons);
}

void TFrmCard::SetPicker(const TPersonPicker &picker)
{
    picker_ = picker;
    PrsnLstBrothers->SetPicker(picker);
    PrsnLstSpouses->SetPicker(picker);
    PrsnLstChildren->SetPicker(picker);
}

void TFrmCard::SetStoragePath(const std::string &path)
{
    storagePath_ = path;
    PrsnLstBrothers->SetStoragePath(path);
    PrsnLstSpouses->SetStoragePath(path);
    PrsnLstChildren->SetStoragePath(path);
}

void TFrmCard::LoadCard(const TPersonRecord &card)
{
    opened_ = card;
    SetCurrentFolder(card.Identifier);
    SetName(card.Name);
    SetSurname(card.Surname);
    SetPatronymic(card.Patronymic);
    SetBirthday(card.Birthday, card.BirthdayDate);
    SetObit(card.Obit, card.ObitDate);
    MmComment->setPlainText(Q(card.Comment));
    SetSex(card.Sex);
    SetMother(card.Mother);
    SetFather(card.Father);
    PrsnLstSpouses->SetIdentifiers(card.Spouses);
    PrsnLstChildren->SetIdentifiers(card.Children);
    FillSiblings();
    PhotoPanel->SetCardFolder(Q(CardFolderPath(storagePath_, currentFolder_)));

    // The events; a file that cannot be read is left alone, not replaced.
    readDetails_ = FileBytes(DetailsFilePath(storagePath_, card.Identifier));
    try {
        EventsPanel->SetDetails(LoadCardDetails(storagePath_, card));
        detailsRead_ = true;
    } catch (const TStoreError &error) {
        EventsPanel->SetDetails({});
        detailsRead_ = false;
        StsBr->showMessage(Q(error.what()));
    }
    TbShtEvents->setEnabled(detailsRead_);

    MmBiography->clear();
    // What was read, to tell on OK whether someone else changed the card since.
    readPerson_ = FileBytes(PersonFilePath(storagePath_, card.Identifier));
    readBiography_.reset();
    std::string folder = CardFolderPath(storagePath_, card.Identifier);
    if (!folder.empty()) {
        std::string path = folder + "/biography.txt";
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            readBiography_ = ReadWholeFile(path);
            QString text = QString::fromUtf8(*readBiography_);
            if (text.startsWith(QChar(0xFEFF)))
                text.remove(0, 1);
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            MmBiography->setPlainText(text);
        }
    }
    MmBiography->document()->setModified(false);
    RefreshDerived();
    loaded_ = GatherCard();
}

TPersonRecord TFrmCard::GatherCard() const
{
    TPersonRecord card;
    // An unchanged field gives the folder's name byte for byte, even when that
    // name is no valid UTF-8 (a folder copied from elsewhere).
    if (EdtPersonID->text() == Q(currentFolder_))
        card.Identifier = currentFolder_;
    else
        card.Identifier = EdtPersonID->text().toStdString();
    card.Name = name_;
    card.Surname = surname_;
    card.Patronymic = patronymic_;
    card.Birthday = birthday_;
    card.BirthdayDate = birthdayDate_;
    card.Obit = EffectiveObit();
    if (ChckBxObit->isChecked())
        card.ObitDate = obitDate_;
    card.Sex = EffectiveSex();
    card.Comment = RawText(MmComment).toStdString();
    card.Mother = mother_;
    card.Father = father_;
    card.Spouses = PrsnLstSpouses->Identifiers();
    card.Children = PrsnLstChildren->Identifiers();
    return card;
}

TCardDate TFrmCard::EffectiveObit() const
{
    // The box unticked says the person is not known to have died: the date
    // goes. The held date stays, so ticking the box again brings it back.
    return ChckBxObit->isChecked() ? obit_ : TCardDate(UnknownCardDate);
}

int TFrmCard::EffectiveSex() const
{
    int index = CmbBxSex->currentIndex();
    return index >= 0 ? index : loadedSex_;
}

void TFrmCard::RefreshDerived()
{
    if (isVisible() && Options.AutoRename)
        ApplyTemplate();
    UpdateRemoveButtons();
}

void TFrmCard::UpdateRemoveButtons()
{
    for (TFrmPersonList *list : {PrsnLstBrothers, PrsnLstChildren, PrsnLstSpouses})
        list->TlBtnRemove->setEnabled(list->Count() > 0);
}

void TFrmCard::ApplyTemplate()
{
    TPersonRecord values;
    values.Name = name_;
    values.Surname = surname_;
    values.Patronymic = patronymic_;
    values.Birthday = birthday_;
    values.Obit = EffectiveObit();
    values.Sex = EffectiveSex();
    ShowText(EdtPersonID, Q(ExpandTemplate(Options.Template, values)));
}

TCardSavePlan TFrmCard::PlanSave(const TPersonRecord &card)
{
    if (Options.AutoRename)
        ApplyTemplate();
    std::string biography;
    bool biographyEdited = MmBiography->document()->isModified();
    if (biographyEdited) {
        QString text = RawText(MmBiography);
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        biography = text.toStdString();
    } else if (readBiography_) {
        // Unchanged here and on disk: the bytes as read, so that taking
        // dates up below changes nothing else in it.
        const std::string folder = CardFolderPath(storagePath_, currentFolder_);
        if (!folder.empty() && FileBytes(folder + "/biography.txt") == readBiography_)
            biography = *readBiography_;
    }
    TPersonRecord edited = GatherCard();
    // Original dates an earlier import wrote into the biography go into the
    // card the first time it is saved.
    if (gedcom::TakeUpEarlierDates(edited, biography))
        biographyEdited = true;
    if (!detailsRead_)
        return PlanCardSave(storagePath_, card, edited, biographyEdited ? &biography : nullptr);
    // The card's dates are the birth and death events' (one date, two views).
    TCardDetails details = EventsPanel->Details();
    JoinCardDates(edited, details);
    return PlanCardSave(storagePath_, card, edited, biographyEdited ? &biography : nullptr, &details);
}

void TFrmCard::SaveCard(TPersonRecord &card)
{
    // The folder may have gone behind the program's back while the window was
    // open; person.ini would then be written nowhere, and the related cards
    // would get links to a card that does not exist. It is made again so that
    // the edits are kept; when even that fails, nothing is written.
    const std::string openedFolder = CardFolderPath(storagePath_, card.Identifier);
    if (!openedFolder.empty() && !std::filesystem::is_directory(openedFolder)
        && !CreateCardFolder(storagePath_, card.Identifier))
        throw TStoreError("Не удалось создать папку \"" + openedFolder + "\".");

    // The store plans the rename and every related card's change, and makes
    // them all or none. No question comes between the plan and the writes;
    // when another program wrote one of the cards meanwhile, the save is
    // planned again from the cards as they are then.
    TCardSavePlan plan;
    for (int attempt = 1;; ++attempt) {
        plan = PlanSave(card);
        try {
            CommitChange(storagePath_, plan.Change);
            break;
        } catch (const TCardChangedError &) {
            if (attempt == ChangedCardAttempts)
                throw;
        } catch (const TStoreError &) {
            // A related card that could not be written does not undo the rest.
            if (plan.Change.RenameFrom.empty() || !std::filesystem::exists(openedFolder))
                card = plan.Saved;
            throw;
        }
    }
    AddToSourceIndex(storagePath_, plan.Change);
    const std::string wanted = GatherCard().Identifier;
    const std::string opened = card.Identifier;
    card = plan.Saved;
    if (plan.RenameRefused)
        ShowError(parentWidget(), QStringLiteral("Переименовать папку \"%1\" на \"%2\" не удалось").arg(Q(opened), Q(wanted)));
    // A related card that could not be read kept its links as they were.
    if (!plan.Failures.empty())
        throw TStoreError(plan.Failures.front());
}

void TFrmCard::SetCurrentFolder(const std::string &identifier)
{
    currentFolder_ = identifier;
    PrsnLstSpouses->SetOwnIdentifier(identifier);
    PrsnLstChildren->SetOwnIdentifier(identifier);
    ShowText(EdtPersonID, Q(identifier));
    DocumentsPanel->SetFolder(Q(DocumentsFolderPath(storagePath_, identifier)));
    EventsPanel->SetContext(storagePath_, Q(DocumentsFolderPath(storagePath_, identifier)), picker_);
}

void TFrmCard::SetNamesValue(std::string &held, QLineEdit *field, const std::string &value)
{
    if (value == held)
        return;
    held = value;
    ShowText(field, Q(NameVariantsText(value)));
    RefreshDerived();
}

void TFrmCard::SetName(const std::string &value)
{
    SetNamesValue(name_, EdtName, value);
}

void TFrmCard::SetSurname(const std::string &value)
{
    SetNamesValue(surname_, EdtSurname, value);
}

void TFrmCard::SetPatronymic(const std::string &value)
{
    SetNamesValue(patronymic_, EdtPatronymic, value);
}

void TFrmCard::SetBirthday(const TCardDate &date, const std::string &kept)
{
    birthday_ = date;
    birthdayDate_ = kept;
    EdtBirthday->setText(Q(DateValueText(HeldBirthValue())));
}

void TFrmCard::SetObit(const TCardDate &date, const std::string &kept)
{
    obit_ = date;
    obitDate_ = kept;
    EdtObit->setText(Q(DateValueText(HeldDeathValue())));
    ChckBxObit->setChecked(date != UnknownCardDate || !kept.empty());
    ChckBxObitChange();
    RefreshDerived();
}

void TFrmCard::SetSex(int sex)
{
    loadedSex_ = sex;
    if (sex >= 0 && sex < CmbBxSex->count()) {
        CmbBxSex->setCurrentIndex(sex);
    } else {
        // A code the list has no item for (a hand-edited card) selects none
        // and is saved back as it was unless the user picks a sex.
        CmbBxSex->setCurrentIndex(-1);
        CmbBxSex->setPlaceholderText(Q(SexName(sex)));
    }
    RefreshDerived();
}

void TFrmCard::SetMother(const std::string &identifier)
{
    mother_ = identifier;
    ShowText(EdtBtnMother, Q(PersonDisplayName(storagePath_, identifier)));
}

void TFrmCard::SetFather(const std::string &identifier)
{
    father_ = identifier;
    ShowText(EdtBtnFather, Q(PersonDisplayName(storagePath_, identifier)));
}

void TFrmCard::FillSiblings()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::string> siblings;
    auto holds = [&](const std::string &identifier) {
        return std::find_if(siblings.begin(), siblings.end(), [&](const std::string &s) {
                   return collator.compare(Q(s), Q(identifier)) == 0;
               }) != siblings.end();
    };
    for (const std::string *parent : {&mother_, &father_}) {
        if (parent->empty())
            continue;
        for (const std::string &child : SplitList(LoadPerson(*parent, storagePath_).Children))
            if (!holds(child))
                siblings.push_back(child);
    }
    std::erase_if(siblings, [&](const std::string &s) { return collator.compare(Q(s), Q(currentFolder_)) == 0; });
    std::stable_sort(siblings.begin(), siblings.end(), [&](const std::string &a, const std::string &b) {
        return collator.compare(Q(a), Q(b)) < 0;
    });
    std::string text;
    for (const std::string &s : siblings)
        text += s + "\r\n";
    PrsnLstBrothers->SetIdentifiers(text);
}

QLineEdit *TFrmCard::NamesField(int target) const
{
    switch (target) {
    case 1:
        return EdtSurname;
    case 2:
        return EdtPatronymic;
    default:
        return EdtName;
    }
}

void TFrmCard::EdtNameEnter(QLineEdit *field)
{
    namesTarget_ = field == EdtSurname ? 1 : field == EdtPatronymic ? 2 : 0;
    const std::string &value = namesTarget_ == 1 ? surname_ : namesTarget_ == 2 ? patronymic_ : name_;
    QStringList lines;
    for (const std::string &item : SplitNamesText(value))
        lines << Q(item);
    QString text = lines.join(QLatin1Char('\n'));
    // A last empty item is a last empty line: the text then needs its line break.
    if (!lines.isEmpty() && lines.last().isEmpty())
        text += QLatin1Char('\n');
    MmNames->setPlainText(text);
    // The memo stands for the field it covers: a screen reader names that one.
    static const QString captions[] = {QStringLiteral("Имя"), QStringLiteral("Фамилия"), QStringLiteral("Отчество")};
    MmNames->setAccessibleName(captions[namesTarget_]);
    MmNames->setAccessibleDescription(QStringLiteral("Варианты, по одному в строке, в порядке смены"));

    QPoint topLeft = field->mapTo(TbShtMain, QPoint(0, 0));
    MmNames->setGeometry(topLeft.x(), topLeft.y(), field->width(), 59);
    MmNames->raise();
    MmNames->show();
    MmNames->setFocus(Qt::OtherFocusReason);
    MmNames->moveCursor(QTextCursor::End);
}

void TFrmCard::MmNamesExit()
{
    // Open, though maybe not visible: another tab may cover its page.
    if (MmNames->isHidden())
        return;
    std::vector<std::string> items;
    for (const QString &line : MemoLines(RawText(MmNames)))
        items.push_back(line.toStdString());
    std::string value = JoinNamesText(items);
    // Hidden first: setting the value may re-derive and move the focus.
    MmNames->hide();
    switch (namesTarget_) {
    case 1:
        SetSurname(value);
        break;
    case 2:
        SetPatronymic(value);
        break;
    default:
        SetName(value);
        break;
    }
}

bool TFrmCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EdtName || watched == EdtSurname || watched == EdtPatronymic) {
        auto *field = static_cast<QLineEdit *>(watched);
        if (event->type() == QEvent::FocusIn) {
            Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                EdtNameEnter(field);
        } else if (event->type() == QEvent::MouseButtonPress && !MmNames->isVisible()) {
            EdtNameEnter(field);
            return true;
        }
    } else if (watched == MmNames) {
        if (event->type() == QEvent::FocusOut) {
            Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Another window or a context menu takes the focus only for a while.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                MmNamesExit();
        } else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                // Tab leaves the memo as if from the field it covers.
                bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
                QWidget *w = NamesField(namesTarget_);
                do
                    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
                while (w != NamesField(namesTarget_) &&
                       (w == MmNames || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(this) ||
                        !w->isEnabled()));
                w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
    } else if ((watched == EdtBirthday || watched == EdtObit || watched == EdtBtnMother || watched == EdtBtnFather) &&
               event->type() == QEvent::KeyPress) {
        if (ChooserFieldKey(static_cast<QLineEdit *>(watched), static_cast<QKeyEvent *>(event)))
            return true;
    } else if ((watched == EdtBirthday || watched == EdtObit) && event->type() == QEvent::FocusOut) {
        TakeTypedDate(static_cast<QLineEdit *>(watched));
    } else if (watched == MmComment && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The comment is one line: Enter does not break it.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            key->ignore();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmCard::keyPressEvent(QKeyEvent *event)
{
    // Enter reaches the window from a one-line field, which would press OK
    // with half the card filled in: only Ctrl+Enter does that. (A focused
    // button takes its Enter itself and never comes here.)
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ControlModifier)
            accept();
        else
            event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFrmCard::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        StsBr->showMessage(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void TFrmCard::done(int result)
{
    // OK by keyboard leaves the memo without a focus change: take its lines.
    MmNamesExit();
    if (result == QDialog::Accepted) {
        for (QLineEdit *field : {EdtBirthday, EdtObit})
            if (field->isVisible() && !TakeTypedDate(field)) {
                ShowError(this, StsBr->currentMessage());
                field->setFocus();
                return;
            }
    } else {
        // A date typed and left at once is kept as typed, as any other field.
        TakeTypedDate(EdtBirthday);
        TakeTypedDate(EdtObit);
    }
    if (result != QDialog::Accepted && HasUnsavedChanges()) {
        const int choice = AskChoice(this, QStringLiteral("Сохранить изменения?"),
                                     {QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")});
        if (choice == 0)
            done(QDialog::Accepted);
        else if (choice == 1)
            QDialog::done(result);
        return;
    }
    if (result == QDialog::Accepted) {
        takeDiskVersion_ = false;
        if (!ResolveDiskChanges())
            return;
        if (!takeDiskVersion_ && !ConfirmLostCharacters())
            return;
    }
    QDialog::done(result);
}

bool TFrmCard::HasUnsavedChanges() const
{
    if (MmBiography->document()->isModified())
        return true;
    TPersonRecord held = GatherCard();
    // With automatic names the folder follows the other fields; a name typed
    // into the folder field is a change of its own.
    if (Options.AutoRename)
        held.Identifier = loaded_.Identifier;
    if (held != loaded_)
        return true;
    if (newCard_) {
        std::error_code ec;
        const std::string folder = CardFolderPath(storagePath_, currentFolder_);
        return !folder.empty() && !std::filesystem::is_empty(folder, ec) && !ec;
    }
    return false;
}

bool TFrmCard::ChangedOnDisk() const
{
    if (FileBytes(PersonFilePath(storagePath_, currentFolder_)) != readPerson_)
        return true;
    // The events: a spouse's save may have written this card's couple events.
    if (detailsRead_
        && FileBytes(DetailsFilePath(storagePath_, currentFolder_)) != readDetails_)
        return true;
    // The biography on disk counts only when this window would replace it.
    const std::string folder = CardFolderPath(storagePath_, currentFolder_);
    return MmBiography->document()->isModified() && !folder.empty()
        && FileBytes(folder + "/biography.txt") != readBiography_;
}

bool TFrmCard::ResolveDiskChanges()
{
    if (!ChangedOnDisk())
        return true;
    const QString name = Q(PersonDisplayText(GatherCard()));
    const bool gone = !std::filesystem::is_directory(CardFolderPath(storagePath_, currentFolder_));
    const QString what = gone ? QStringLiteral("Папку карточки «%1» убрали или переименовали, пока карточка была открыта.")
                              : QStringLiteral("Карточку «%1» изменили на диске, пока она была открыта здесь "
                                               "(в другом окне или другой программой).");
    const int choice = AskChoice(this, what.arg(name) + QStringLiteral("\n\nЧто оставить?"),
                                 {QStringLiteral("Мою версию"),
                                  gone ? QStringLiteral("Не сохранять") : QStringLiteral("Версию с диска"),
                                  QStringLiteral("Вернуться к правке")});
    if (choice == 0)
        return true;
    if (choice == 1) {
        takeDiskVersion_ = true;
        return true;
    }
    return false;
}

bool TFrmCard::ConfirmLostCharacters()
{
    std::string lost;
    try {
        lost = PlanSave(opened_).LostCharacters;
    } catch (const TStoreError &) {
        return true;  // the save itself reports what cannot be read
    }
    if (lost.empty())
        return true;
    QStringList shown;
    for (char32_t c : Q(lost).toUcs4())
        shown << QString::fromUcs4(&c, 1);
    return AskChoice(this,
                     QStringLiteral("В кодировке карточки (Windows-1251) нет знаков: %1. "
                                    "При сохранении они будут заменены на \"?\".")
                         .arg(shown.join(QLatin1Char(' '))),
                     {QStringLiteral("ОК"), QStringLiteral("Вернуться к правке")})
        == 0;
}


void TFrmCard::EdtBirthdayButtonClick()
{
    // A date typed and not yet taken is where the dialog starts.
    TakeTypedDate(EdtBirthday);
    TDateValue date = HeldBirthValue();
    if (ExecuteDateDialog(date, this)) {
        SplitDateValue(date, birthday_, birthdayDate_);
        EdtBirthday->setText(Q(DateValueText(date)));
        JoinEventDates();
    }
}

void TFrmCard::EdtObitButtonClick()
{
    TakeTypedDate(EdtObit);
    TDateValue date = HeldDeathValue();
    if (ExecuteDateDialog(date, this)) {
        SplitDateValue(date, obit_, obitDate_);
        EdtObit->setText(Q(DateValueText(date)));
        RefreshDerived();
        JoinEventDates();
    }
}

QString TFrmCard::HeldDateText(const QLineEdit *field) const
{
    return Q(DateValueText(field == EdtBirthday ? HeldBirthValue() : HeldDeathValue()));
}

bool TFrmCard::TakeTypedDate(QLineEdit *field)
{
    if (field->text() == HeldDateText(field))
        return true;
    const TDateTextResult typed =
        ParseDateText(field->text().toStdString(), TDateTextOptions{Options.JulianBeforeYear});
    if (!typed.Value) {
        StsBr->showMessage(QStringLiteral("«%1» не дата: %2").arg(field->text().trimmed(), Q(typed.Error)));
        return false;
    }
    if (field == EdtBirthday)
        SplitDateValue(*typed.Value, birthday_, birthdayDate_);
    else
        SplitDateValue(*typed.Value, obit_, obitDate_);
    field->setText(HeldDateText(field));
    // As with the date dialog: a death date re-derives the folder name at once.
    if (field == EdtObit)
        RefreshDerived();
    return true;
}

bool TFrmCard::ChooserFieldKey(QLineEdit *field, const QKeyEvent *key)
{
    const bool date = field == EdtBirthday || field == EdtObit;
    const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
    const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                       !(key->modifiers() & Qt::ControlModifier);
    const bool space = key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier;
    // In a date field being typed into, Space is a blank and Enter takes the date.
    const bool typing = date && field->text() != HeldDateText(field);
    if (typing && enter) {
        TakeTypedDate(field);
        return true;
    }
    if (!altDown && !((enter || space) && !typing))
        return false;
    QAction *chooser = field == EdtBirthday ? EdtBirthdayButton
                       : field == EdtObit   ? EdtObitButton
                       : field == EdtBtnMother ? EdtBtnMotherButton
                                               : EdtBtnFatherButton;
    chooser->trigger();
    return true;
}

void TFrmCard::ChckBxObitChange()
{
    bool shown = ChckBxObit->isChecked();
    EdtObit->setVisible(shown);
    BtnObit->setVisible(shown);
    // The death date the card will have changes with the box.
    RefreshDerived();
    JoinEventDates();
}

void TFrmCard::JoinEventDates()
{
    if (detailsRead_)
        EventsPanel->JoinDates(GatherCard(), true);
}

void TFrmCard::ParseSectionClick()
{
    QString text = RawText(MmBiography);
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    std::string biography = text.toStdString();
    TCardDetails details = EventsPanel->Details();
    const TSectionResult result = EventsFromSection(biography, details, SectionSpouses(storagePath_, GatherCard()));
    if (result.Taken == 0) {
        ShowInformation(this, QStringLiteral("В биографии нет строк импорта GEDCOM, которые можно превратить в события."));
        return;
    }
    text = Q(biography);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    MmBiography->setPlainText(text);
    MmBiography->document()->setModified(true);
    EventsPanel->SetDetails(details);
    TakeEventDates();
    StsBr->showMessage(QStringLiteral("Событий: %1; строк разобрано: %2, оставлено в биографии: %3.")
                           .arg(result.Events)
                           .arg(result.Taken)
                           .arg(result.Kept));
}

void TFrmCard::TakeEventDates()
{
    TPersonRecord dates;
    ApplyCardDates(EventsPanel->Details(), dates);
    SetBirthday(dates.Birthday, dates.BirthdayDate);
    SetObit(dates.Obit, dates.ObitDate);
}

void TFrmCard::EdtPersonIDButtonClick()
{
    ChooseFolder(this, QStringLiteral("Выберите папку для сохранения"),
                 Q(CardFolderPath(storagePath_, currentFolder_)));
}

void TFrmCard::EdtBtnMotherButtonClick()
{
    std::string identifier;
    if (picker_ && picker_(this, identifier)) {
        if (!identifier.empty() && SameIdentifier(identifier, currentFolder_))
            ShowError(this, OwnCardRefusedText());
        else
            SetMother(identifier);
    }
    RefreshDerived();
}

void TFrmCard::EdtBtnFatherButtonClick()
{
    std::string identifier;
    if (picker_ && picker_(this, identifier)) {
        if (!identifier.empty() && SameIdentifier(identifier, currentFolder_))
            ShowError(this, OwnCardRefusedText());
        else {
            SetFather(identifier);
            ProposeNames();
        }
    }
    RefreshDerived();
}

void TFrmCard::ProposeNames()
{
    const int sex = EffectiveSex();
    if (father_.empty() || (sex != 1 && sex != 2))
        return;
    TPersonRecord father;
    try {
        father = LoadPerson(father_, storagePath_);
    } catch (const TStoreError &) {
        return;  // nothing to propose from
    }
    const auto first = [](const std::string &variants) {
        const std::vector<std::string> all = SplitCommaText(variants);
        return all.empty() ? std::string() : all.front();
    };
    const auto propose = [this](std::string &proposed, const std::string &held, const std::string &value,
                                void (TFrmCard::*set)(const std::string &)) {
        if (value.empty() || !(held.empty() || held == proposed))
            return;
        (this->*set)(value);
        proposed = value;
    };
    propose(proposedPatronymic_, patronymic_, PatronymicOf(first(father.Name), sex), &TFrmCard::SetPatronymic);
    propose(proposedSurname_, surname_, SurnameForSex(first(father.Surname), sex), &TFrmCard::SetSurname);
}

namespace {

bool RunEditor(const std::string &storagePath, TPersonRecord &card, const TPersonPicker &picker, QWidget *owner,
               bool newCard)
{
    TFrmCard form(owner);
    form.SetNewCard(newCard);
    form.SetPicker(picker);
    form.SetStoragePath(storagePath);
    form.LoadCard(card);
    if (form.exec() != QDialog::Accepted)
        return false;
    if (form.TakesDiskVersion()) {
        // Nothing of the window is written; the caller shows the card as it is now.
        const std::string folder = CardFolderPath(storagePath, form.CurrentFolder());
        if (folder.empty() || !std::filesystem::is_directory(folder))
            return false;
        card = LoadPerson(form.CurrentFolder(), storagePath);
        return true;
    }
    form.SaveCard(card);
    return true;
}

} // namespace

bool EditCard(const std::string &storagePath, TPersonRecord &card, const TPersonPicker &picker, QWidget *owner)
{
    return RunEditor(storagePath, card, picker, owner, false);
}

TCardEditor CardEditorWith(TPersonPicker picker)
{
    return [picker = std::move(picker)](QWidget *owner, const std::string &storagePath, TPersonRecord &card) {
        return EditCard(storagePath, card, picker, owner);
    };
}

bool NewCard(const std::string &storagePath, TPersonRecord &card, const TPersonPicker &picker, QWidget *owner)
{
    const std::int64_t now = ClockSeconds();
    std::string identifier = CardIdentifierAt(now);
    if (!CreateCardFolder(storagePath, identifier)) {
        std::error_code ec;
        if (!std::filesystem::is_directory(storagePath, ec)) {
            ShowError(owner, QStringLiteral("Папка картотеки \"%1\" не найдена: карточку некуда добавить.")
                                 .arg(Q(storagePath)));
            return false;
        }
        // A card made within the same second has the name: the next second's
        // is taken at once.
        if (std::filesystem::exists(CardFolderPath(storagePath, identifier), ec))
            identifier = CardIdentifierAt(now + 1);
        if (!CreateCardFolder(storagePath, identifier)) {
            ShowError(owner, QStringLiteral("Не удалось создать папку новой карточки \"%1\".")
                                 .arg(Q(CardFolderPath(storagePath, identifier))));
            return false;
        }
    }
    const TPersonRecord given = card;
    card.Identifier = identifier;
    // A program killed while the editor is open leaves the folder to the next run.
    const TLeftoverGuard leftover(TLeftoverKind::NewCard, CardFolderPath(storagePath, identifier));
    if (RunEditor(storagePath, card, picker, owner, true))
        return true;
    // Cancelled: the folder made for the card goes, with the photo or
    // documents the window may have put into it; unless the card was saved
    // meanwhile from another window (a tree opened from the picker).
    std::error_code ec;
    if (!std::filesystem::exists(PersonFilePath(storagePath, identifier), ec))
        RemoveFolderTree(CardFolderPath(storagePath, identifier));
    card = given;
    return false;
}
