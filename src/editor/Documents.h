// The card editor's documents tab: the files of the card's documents folder,
// with commands to add, open and delete one and to show the folder. Every
// command acts on the disk at once; leaving the editor with Cancel undoes none.
#pragma once

#include <QString>
#include <QWidget>

class QGroupBox;
class QListWidget;
class QToolButton;

class TDocumentsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TDocumentsPanel(QWidget *parent = nullptr);

    // The documents folder the list shows and the commands work in; reads it.
    void SetFolder(const QString &documentsFolder);
    const QString &Folder() const { return folder_; }
    // Reads the folder's file names again, keeping the selected name if it is still there.
    void Reread();
    // The folder and the selected file's name; empty when no line is selected.
    QString SelectedPath() const;

    QGroupBox *GrpBxDocuments;
    QWidget *TlBr;
    QToolButton *TlBtnAdd;
    QToolButton *TlBtnEdit;
    QToolButton *TlBtnRemove;
    QToolButton *ToolButton1;
    QListWidget *FlLstBx;

public slots:
    void TlBtnAddClick();
    void TlBtnEditClick();
    void TlBtnRemoveClick();
    void ToolButton1Click();

protected:
    // Files put into the folder with the file browser show up when the user
    // comes back to the editor.
    void changeEvent(QEvent *event) override;

private:
    bool MakeFolder();

    QString folder_;
};

// Makes the documents folder (one level) unless it exists; says so when it cannot.
bool MakeDocumentsFolder(QWidget *owner, const QString &folder);
// Asks for a file and copies it into the documents folder; the name it has
// there, or empty when cancelled or failed (the user was told why).
QString AddDocument(QWidget *owner, const QString &folder);
