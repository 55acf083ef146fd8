// The dialogs of the editor's events: one event with its participants and
// citations, one participant, one citation with its source. Each edits a
// copy and gives it back on OK; fields the dialog does not show (and lines
// of details.txt this version does not know) are kept as they were.
#pragma once

#include "store/CardDetails.h"
#include "ui/PersonPicker.h"

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// A button with a caption and the name a screen reader says for it.
QPushButton *NewTextButton(const QString &caption, const char *objectName, const QString &name);

// The archives the archive field offers: the common abbreviations, those the
// user added before (archives.txt in the options folder) and those of the
// card's sources.
QStringList OfferedArchives(const std::vector<TSource> &sources);
// Remembers an archive the user typed that the list does not offer yet.
void RememberArchive(const std::string &archive);

class TDlgCitation : public QDialog {
    Q_OBJECT
public:
    // documentsFolder: where scans are copied to and opened from.
    TDlgCitation(const QString &documentsFolder, QWidget *parent = nullptr);

    // sources: every source of the card, to offer the archives they name.
    void SetCitation(const TCitation &citation, const TSource &source, const std::vector<TSource> &sources);
    // The citation (its Source index as set) and the source the fields describe.
    TCitation Citation() const;
    TSource Source() const;
    // The cipher as the fields give it, as copied.
    QString CipherText() const;

    QComboBox *CmbBxArchive;
    QLineEdit *EdtFond;
    QLineEdit *EdtInventory;
    QLineEdit *EdtFile;
    QLineEdit *EdtLeaf;
    QCheckBox *ChckBxVerso;
    QLineEdit *EdtRecord;
    QLineEdit *EdtTitle;
    QLineEdit *EdtPage;
    QPlainTextEdit *MmTranscript;
    QComboBox *CmbBxQuality;
    QListWidget *LstScans;
    QPushButton *BtnScanAdd;
    QPushButton *BtnScanOpen;
    QPushButton *BtnScanRemove;
    QPlainTextEdit *MmNote;
    QLabel *LblCipher;
    QPushButton *BtnCopyCipher;

private:
    void UpdateCipher();
    void ScanAdd();
    void ScanOpen();
    void ScanRemove();

    QString documents_;
    TCitation citation_;
    TSource source_;
};

class TDlgParticipant : public QDialog {
    Q_OBJECT
public:
    TDlgParticipant(const std::string &storagePath, const TPersonPicker &picker, QWidget *parent = nullptr);

    void SetParticipant(const TParticipant &participant);
    TParticipant Participant() const;

    QComboBox *CmbBxRole;
    QLineEdit *EdtName;
    QLineEdit *EdtCard;
    QPushButton *BtnCard;
    QPushButton *BtnNoCard;
    QPlainTextEdit *MmNote;

private:
    void ChooseCard();
    void SetCard(const std::string &identifier);

    std::string storagePath_;
    TPersonPicker picker_;
    TParticipant participant_;
};

class TDlgEvent : public QDialog {
    Q_OBJECT
public:
    // documentsFolder: the card's, where scans of citations go.
    TDlgEvent(const std::string &storagePath, const QString &documentsFolder, const TPersonPicker &picker,
              QWidget *parent = nullptr);

    // sources: the card's sources, which the citations index; added to as
    // citations name new ones.
    void SetEvent(const TEvent &event, const std::vector<TSource> &sources);
    TEvent Event() const;
    const std::vector<TSource> &Sources() const { return sources_; }

    QComboBox *CmbBxKind;  // in the order of EventKinds()
    QLineEdit *EdtType;
    QLineEdit *EdtDate;
    QPushButton *BtnDate;
    QLineEdit *EdtPlace;
    QLineEdit *EdtAge;
    QLineEdit *EdtCause;
    QLineEdit *EdtDescription;
    QTreeWidget *LstParticipants;
    QPushButton *BtnParticipantAdd;
    QPushButton *BtnParticipantEdit;
    QPushButton *BtnParticipantRemove;
    QPlainTextEdit *MmNote;
    QListWidget *LstCitations;
    QPushButton *BtnCitationAdd;
    QPushButton *BtnCitationEdit;
    QPushButton *BtnCitationRemove;
    QPushButton *BtnCitationCopy;

private:
    void ChooseDate();
    void KindChange();
    void FillParticipants();
    void FillCitations();
    void EditParticipant(int index);  // -1 adds one
    void RemoveParticipant();
    void EditCitation(int index);     // -1 adds one
    void RemoveCitation();
    void CopyCitation();

    std::string storagePath_;
    QString documents_;
    TPersonPicker picker_;
    TEvent event_;
    std::vector<TSource> sources_;
};
