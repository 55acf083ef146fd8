// The card editor: one modal window per call that edits one card and, on OK,
// saves it with its folder name and the links in the related cards.
#pragma once

#include "store/CardDate.h"
#include "store/CardStore.h"
#include "store/DateValue.h"
#include "store/Transaction.h"
#include "ui/CardEditor.h"
#include "ui/PersonPicker.h"

#include <QDialog>
#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class TDocumentsPanel;
class TEventsPanel;
class TFrmPersonList;
class TPhotoPanel;

class TFrmCard : public QDialog {
    Q_OBJECT
public:
    explicit TFrmCard(QWidget *parent = nullptr);

    // How the parent fields and the person lists let the user choose a person.
    void SetPicker(const TPersonPicker &picker);

    // Holds the storage folder and hands it to the three person lists.
    void SetStoragePath(const std::string &path);
    const std::string &StoragePath() const { return storagePath_; }
    // The folder the card has on disk while the window is open.
    const std::string &CurrentFolder() const { return currentFolder_; }

    // Fills the window from card (before it is shown).
    void LoadCard(const TPersonRecord &card);
    // The card as the window now holds it.
    TPersonRecord GatherCard() const;
    // Re-derives the folder name (automatic renaming, window visible) and the
    // state of the person lists' remove buttons.
    void RefreshDerived();
    // Sets the folder field to the template's expansion of the held values.
    void ApplyTemplate();
    // The save that follows OK: template, rename, related cards, person.ini,
    // biography. card is the record as it was opened and becomes the saved one.
    void SaveCard(TPersonRecord &card);
    // What SaveCard would write for card, the record as it was opened (the
    // template applied first when folder names are automatic).
    TCardSavePlan PlanSave(const TPersonRecord &card);

    void SetCurrentFolder(const std::string &identifier);
    void SetName(const std::string &value);
    void SetSurname(const std::string &value);
    void SetPatronymic(const std::string &value);
    // A card date with the text form kept beside it (see TPersonRecord).
    void SetBirthday(const TCardDate &date, const std::string &kept = {});
    void SetObit(const TCardDate &date, const std::string &kept = {});
    void SetSex(int sex);
    void SetMother(const std::string &identifier);
    void SetFather(const std::string &identifier);
    // Works out the brothers and sisters from the parents' cards (once, at load).
    void FillSiblings();

    const std::string &HeldName() const { return name_; }
    const std::string &HeldSurname() const { return surname_; }
    const std::string &HeldPatronymic() const { return patronymic_; }
    const TCardDate &HeldBirthday() const { return birthday_; }
    const TCardDate &HeldObit() const { return obit_; }
    TDateValue HeldBirthValue() const { return CardDateValue(birthday_, birthdayDate_); }
    TDateValue HeldDeathValue() const { return CardDateValue(obit_, obitDate_); }
    const std::string &HeldMother() const { return mother_; }
    const std::string &HeldFather() const { return father_; }

    QTabWidget *PgCntrl;
    QWidget *TbShtMain;
    QWidget *TbShtRelations;
    QWidget *TbShtEvents;
    QWidget *TbShtBiography;
    QWidget *TbShtDocuments;
    // The top right corner of the main page, holding the photo.
    QWidget *PnlPhoto;
    TPhotoPanel *PhotoPanel;
    TDocumentsPanel *DocumentsPanel;
    TEventsPanel *EventsPanel;

    QLineEdit *EdtName;
    QLineEdit *EdtPatronymic;
    QLineEdit *EdtSurname;
    QPlainTextEdit *MmNames;
    QLineEdit *EdtBirthday;
    QLabel *LblBirthday;
    QCheckBox *ChckBxObit;
    QLineEdit *EdtObit;
    QComboBox *CmbBxSex;
    QPlainTextEdit *MmComment;
    QLineEdit *EdtPersonID;

    QGroupBox *GrpBxBorned;
    QGroupBox *GrpBxNewFamily;
    QLineEdit *EdtBtnMother;
    QLineEdit *EdtBtnFather;
    TFrmPersonList *PrsnLstBrothers;
    TFrmPersonList *PrsnLstSpouses;
    TFrmPersonList *PrsnLstChildren;

    QPlainTextEdit *MmBiography;

    QStatusBar *StsBr;
    QDialogButtonBox *BtnPnl;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

    // The buttons beside the fields with a chooser, and their commands.
    QToolButton *BtnBirthday;
    QToolButton *BtnObit;
    QToolButton *BtnPersonID;
    QToolButton *BtnMother;
    QToolButton *BtnFather;
    QAction *EdtBirthdayButton;
    QAction *EdtObitButton;
    QAction *EdtPersonIDButton;
    QAction *EdtBtnMotherButton;
    QAction *EdtBtnFatherButton;

    // OK was pressed on a card changed on disk meanwhile and the user chose the
    // disk's version: nothing of the window is to be written.
    bool TakesDiskVersion() const { return takeDiskVersion_; }
    // True when person.ini (or, when the biography was edited, biography.txt)
    // is no longer what the window read.
    bool ChangedOnDisk() const;
    // True when leaving without saving would lose something: a field differs
    // from what was loaded, the biography was edited, or (a new card, whose
    // folder goes on Cancel) a photo or document was put into the folder.
    bool HasUnsavedChanges() const;
    // The folder is made for this window and goes when it is left without saving.
    void SetNewCard(bool fresh) { newCard_ = fresh; }

    // 0 Name, 1 Surname, 2 Patronymic: which names value the names memo edits.
    int NamesTarget() const { return namesTarget_; }
    // details.txt could not be read: the events tab is off and the file is
    // left as it is.
    bool DetailsUnreadable() const { return !detailsRead_; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildMainPage();
    void BuildRelationsPage();
    void EdtNameEnter(QLineEdit *field);
    void MmNamesExit();
    void EdtBirthdayButtonClick();
    void EdtObitButtonClick();
    void ChckBxObitChange();
    void EdtPersonIDButtonClick();
    void EdtBtnMotherButtonClick();
    void EdtBtnFatherButtonClick();
    // Fills an empty patronymic and surname from the father's by the card's
    // sex (a field that still holds an earlier proposal counts as empty).
    void ProposeNames();
    void UpdateRemoveButtons();
    // The birth and death events take the card's dates (after the dates were
    // edited on the main page), or the card takes theirs (after the events were).
    void JoinEventDates();
    void TakeEventDates();
    // The lines an earlier import wrote into the biography become events.
    void ParseSectionClick();
    void SetNamesValue(std::string &held, QLineEdit *field, const std::string &value);
    int EffectiveSex() const;
    TCardDate EffectiveObit() const;
    // Takes a date typed into EdtBirthday or EdtObit: true when the field
    // holds a date (or shows the held one); false, the status bar saying
    // why and the field keeping what was typed, when it is no date.
    bool TakeTypedDate(QLineEdit *field);
    // What a date field shows for the date the card holds.
    QString HeldDateText(const QLineEdit *field) const;
    // Enter, Space or Alt+Down on a field with a chooser; true when taken.
    bool ChooserFieldKey(QLineEdit *field, const QKeyEvent *key);
    // Asks what to keep when the card changed on disk; false: back to editing.
    bool ResolveDiskChanges();
    // Asks before a save that would write "?" for characters the code page
    // lacks; false to go back to editing.
    bool ConfirmLostCharacters();
    QLineEdit *NamesField(int target) const;

    std::string storagePath_;
    TPersonPicker picker_;
    TPersonRecord opened_;
    std::string currentFolder_;
    std::string name_, surname_, patronymic_;
    TCardDate birthday_{UnknownCardDate};
    TCardDate obit_{UnknownCardDate};
    std::string birthdayDate_, obitDate_;  // what the card keeps beside its dates
    std::string mother_, father_;
    std::string proposedPatronymic_, proposedSurname_;
    // The loaded Sex, kept for a value the sex list has no item for.
    int loadedSex_ = 0;
    int namesTarget_ = 0;
    // The bytes of person.ini and biography.txt as loaded; nothing for no file.
    std::optional<std::string> readPerson_;
    std::optional<std::string> readBiography_;
    bool takeDiskVersion_ = false;
    bool detailsRead_ = true;
    std::optional<std::string> readDetails_;
    // The card as the window held it right after loading (the folder aside).
    TPersonRecord loaded_;
    bool newCard_ = false;
};

// Opens the editor on an existing card; picker chooses the relatives. True when the user left it with OK and
// the card was saved; card then holds the saved record, including the new
// identifier when the card folder got a new name. False on Cancel: nothing is
// written and card is left as it was.
bool EditCard(const std::string &storagePath, TPersonRecord &card, const TPersonPicker &picker,
              QWidget *owner = nullptr);

// The editor as the service the tree, check and chart windows are handed,
// choosing relatives with picker.
TCardEditor CardEditorWith(TPersonPicker picker);

// Creates a card folder named from the clock and opens the editor on it with
// the other fields of card. False at once, without a window, when the folder
// cannot be created (a card made within the same second already has it).
bool NewCard(const std::string &storagePath, TPersonRecord &card, const TPersonPicker &picker,
             QWidget *owner = nullptr);
