/*
 * Builds the options dialog in code and moves values between it and the options structures. The
 * constructor creates three groups. The first is the storage path: a default or custom radio pair,
 * a folder field with a browse button, and a button that opens the folder. The second is
 * card-folder renaming, with a checkbox and a template. The third is backups, hidden until
 * ExecuteOptionsDialog receives backup options. The slots keep the field and template enabled only
 * while their radio button or checkbox allows them. ExecuteOptionsDialog loads values into the
 * controls, calls the enabling slots itself, runs the dialog modally, and copies the controls back
 * only on OK.
 */
#include "app/OptionsFrm.h"

#include "ui/Dialogs.h"
#include "ui/ShellOps.h"
#include "store/Options.h"
#include "gedcom/Backup.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

// Every widget is created with a group box or the dialog as its Qt parent, so all of them are
// deleted with the dialog.
TFrmOptions::TFrmOptions(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    resize(538, 357);

    GrpBxStorage = new QGroupBox(QStringLiteral("Хранение"), this);
    GrpBxStoragePath = new QGroupBox(QStringLiteral("Путь к древу"), GrpBxStorage);
    RdBtnDefault = new QRadioButton(QStringLiteral("По умолчанию"), GrpBxStoragePath);
    RdBtnDefault->setObjectName(QStringLiteral("RdBtnDefault"));
    // The radio button has no caption of its own; the folder field beside it serves as its visible
    // label, and the accessible name is what a screen reader gives for it.
    RdBtnCustom = new QRadioButton(GrpBxStoragePath);
    RdBtnCustom->setObjectName(QStringLiteral("RdBtnCustom"));
    RdBtnCustom->setAccessibleName(QStringLiteral("Другая папка"));
    // The folder is typed or picked with the browse button.
    EdtCustom = new QLineEdit(GrpBxStoragePath);
    EdtCustom->setObjectName(QStringLiteral("EdtCustom"));
    EdtCustom->setAccessibleName(QStringLiteral("Папка древа"));
    BtnCustomBrowse = new QToolButton(GrpBxStoragePath);
    BtnCustomBrowse->setObjectName(QStringLiteral("BtnCustomBrowse"));
    BtnCustomBrowse->setText(QStringLiteral("..."));
    BtnCustomBrowse->setToolTip(QStringLiteral("Выбрать папку древа"));
    BtnCustomBrowse->setAccessibleName(QStringLiteral("Выбрать папку древа"));
    BtnOpen = new QPushButton(QStringLiteral("Перейти к папке..."), GrpBxStoragePath);
    BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    BtnOpen->setFixedSize(128, 25);
    // With auto-default off, focusing this button does not make it the default, so Enter keeps
    // going to OK.
    BtnOpen->setAutoDefault(false);

    auto *pathLayout = new QGridLayout(GrpBxStoragePath);
    // The "По умолчанию" button spans all three columns; the custom radio sits in column 0 and its
    // field in column 1.
    pathLayout->addWidget(RdBtnDefault, 0, 0, 1, 3);
    pathLayout->addWidget(RdBtnCustom, 1, 0);
    auto *field = new QHBoxLayout;
    // Zero spacing joins the browse button to the edge of the field so they read as one control.
    field->setSpacing(0);
    field->addWidget(EdtCustom);
    field->addWidget(BtnCustomBrowse);
    pathLayout->addLayout(field, 1, 1);
    pathLayout->addWidget(BtnOpen, 2, 1, Qt::AlignLeft);
    // Only the field's column stretches, so extra width goes to the path text.
    pathLayout->setColumnStretch(1, 1);

    GrpBxID = new QGroupBox(QStringLiteral("Имя папки карточки"), GrpBxStorage);
    ChckBxAutoID = new QCheckBox(QStringLiteral("Автоматически менять имя папки при изменении данных по шаблону"), GrpBxID);
    ChckBxAutoID->setObjectName(QStringLiteral("ChckBxAutoID"));
    EdtTemplate = new QLineEdit(GrpBxID);
    EdtTemplate->setObjectName(QStringLiteral("EdtTemplate"));
    auto *templateLabel = new QLabel(QStringLiteral("Шаблон"), GrpBxID);
    templateLabel->setBuddy(EdtTemplate);
    Label1 = new QLabel(QStringLiteral("%N - имя; %SN - фамилия; %P - отчество; %SX - пол; "
                                       "%B - дата рождения; %O - дата смерти"),
                        GrpBxID);
    Label1->setWordWrap(true);

    auto *idLayout = new QGridLayout(GrpBxID);
    idLayout->addWidget(ChckBxAutoID, 0, 0, 1, 2);
    idLayout->addWidget(templateLabel, 1, 0);
    idLayout->addWidget(EdtTemplate, 1, 1);
    idLayout->addWidget(Label1, 2, 1);
    idLayout->setColumnStretch(1, 1);

    GrpBxBackup = new QGroupBox(QStringLiteral("Резервные копии"), GrpBxStorage);
    SpnBxBackups = new QSpinBox(GrpBxBackup);
    SpnBxBackups->setObjectName(QStringLiteral("SpnBxBackups"));
    // The upper bound comes from the backup code, so the dialog cannot ask for more copies than
    // that code keeps.
    SpnBxBackups->setRange(0, gedcom::MaxBackupsKept);
    // The text is shown instead of the minimum, 0, so choosing zero reads as "no copies made".
    SpnBxBackups->setSpecialValueText(QStringLiteral("не делать"));
    auto *backupsLabel = new QLabel(QStringLiteral("Хранить копий древа (делаются при закрытии программы)"), GrpBxBackup);
    backupsLabel->setBuddy(SpnBxBackups);
    // The label's text doubles as the spin box's accessible name, since a screen reader would
    // otherwise announce only a number.
    SpnBxBackups->setAccessibleName(backupsLabel->text());
    ChckBxBackupMedia = new QCheckBox(QStringLiteral("С фотографиями и документами"), GrpBxBackup);
    ChckBxBackupMedia->setObjectName(QStringLiteral("ChckBxBackupMedia"));
    auto *backupLayout = new QGridLayout(GrpBxBackup);
    backupLayout->addWidget(backupsLabel, 0, 0);
    backupLayout->addWidget(SpnBxBackups, 0, 1);
    backupLayout->addWidget(ChckBxBackupMedia, 1, 0, 1, 2);
    backupLayout->setColumnStretch(0, 1);
    GrpBxBackup->hide();  // shown when the caller gives the copies' options

    auto *storageLayout = new QVBoxLayout(GrpBxStorage);
    storageLayout->addWidget(GrpBxStoragePath);
    storageLayout->addWidget(GrpBxID);
    storageLayout->addWidget(GrpBxBackup);
    // The stretch keeps the groups at the top when the dialog is taller than they need.
    storageLayout->addStretch();

    ButtonPanel1 = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ButtonPanel1->setObjectName(QStringLiteral("ButtonPanel1"));
    auto *layout = new QVBoxLayout(this);
    // Stretch factor 1 gives the storage group all extra height, so the button box stays at the
    // bottom.
    layout->addWidget(GrpBxStorage, 1);
    layout->addWidget(ButtonPanel1);

    connect(ButtonPanel1, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ButtonPanel1, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The two radio buttons are exclusive, so a toggle of the default button also covers every
    // switch to or from the custom one.
    connect(RdBtnDefault, &QRadioButton::toggled, this, &TFrmOptions::RdBtnDefaultChange);
    connect(ChckBxAutoID, &QCheckBox::toggled, this, &TFrmOptions::ChckBxAutoIDChange);
    connect(BtnCustomBrowse, &QToolButton::clicked, this, &TFrmOptions::EdtCustomButtonClick);
    connect(BtnOpen, &QPushButton::clicked, this, &TFrmOptions::BtnOpenClick);
}

// A non-empty path selects the custom radio and shows that path; an empty one selects the default
// and puts the default storage root into the disabled field.
void TFrmOptions::SetDialogPath(const std::string &path)
{
    if (!path.empty()) {
        EdtCustom->setText(QString::fromStdString(path));
        RdBtnCustom->setChecked(true);
    } else {
        RdBtnDefault->setChecked(true);
        EdtCustom->setText(QString::fromStdString(StorageRoot(TOptions{})));
    }
    // setChecked emits toggled only when the state changes; if the radio was already in that
    // state, the slot would not run, so the field's enabling is set here directly.
    RdBtnDefaultChange();
}

std::string TFrmOptions::GetDialogPath() const
{
    // The field's text is ignored while the default is chosen, so the default folder shown there
    // is never saved as a custom path.
    return RdBtnDefault->isChecked() ? std::string() : EdtCustom->text().toStdString();
}

void TFrmOptions::RdBtnDefaultChange()
{
    // Both the field and the browse button follow the radio, so a custom path can be typed or
    // picked only while "custom" is on.
    const bool custom = !RdBtnDefault->isChecked();
    EdtCustom->setEnabled(custom);
    BtnCustomBrowse->setEnabled(custom);
}

void TFrmOptions::ChckBxAutoIDChange()
{
    // The template is editable only while automatic renaming is on.
    EdtTemplate->setEnabled(ChckBxAutoID->isChecked());
}

void TFrmOptions::EdtCustomButtonClick()
{
    // Opened on the folder holding the storage folder: a chooser opened in a
    // storage of many cards would list them all first.
    const QString current = EdtCustom->text();
    // QFileInfo::absolutePath() gives the folder that holds the typed path, for example
    // "/data/Trees" for "/data/Trees/Family"; an empty field passes a null string and leaves the
    // start folder to the chooser.
    const QString folder = ChooseFolder(this, QStringLiteral("Папка для хранения карточек"),
                                        current.isEmpty() ? QString() : QFileInfo(current).absolutePath());
    // A cancelled chooser returns an empty string, which leaves the field as it was.
    if (!folder.isEmpty())
        EdtCustom->setText(folder);
}

void TFrmOptions::BtnOpenClick()
{
    // The folder the field shows: with "По умолчанию" chosen that is the
    // default storage folder, which is what the user sees named there.
    ShellExploreFolder(this, EdtCustom->text().toStdString());
}

// Returns false on Cancel, with options and backup left untouched; on OK it fills both from the
// controls and returns true.
bool ExecuteOptionsDialog(TOptions &options, QWidget *owner, gedcom::TBackupOptions *backup)
{
    TFrmOptions dialog(owner);
    dialog.SetDialogPath(options.Path);
    if (backup) {
        // The backup group appears only when the caller passes backup options, so a null pointer
        // leaves those controls hidden and unread.
        dialog.GrpBxBackup->show();
        dialog.SpnBxBackups->setValue(backup->Keep);
        dialog.ChckBxBackupMedia->setChecked(backup->Media);
    }
    dialog.ChckBxAutoID->setChecked(options.AutoRename);
    // Called directly for the same reason as in SetDialogPath: the checkbox starts unchecked, so
    // setChecked(false) emits nothing, and the template field would stay enabled.
    dialog.ChckBxAutoIDChange();
    dialog.EdtTemplate->setText(QString::fromStdString(options.Template));
    // Anything but Accepted, including closing the window, counts as Cancel.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options.AutoRename = dialog.ChckBxAutoID->isChecked();
    options.Template = dialog.EdtTemplate->text().toStdString();
    // Goes through GetDialogPath, so choosing the default stores an empty path rather than the
    // text of the default folder.
    options.Path = dialog.GetDialogPath();
    if (backup) {
        backup->Keep = dialog.SpnBxBackups->value();
        backup->Media = dialog.ChckBxBackupMedia->isChecked();
    }
    return true;
}
