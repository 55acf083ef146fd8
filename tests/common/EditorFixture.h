// A storage folder with real card folders for the editor's tests, and helpers
// to answer the editor, to type as a user types and to record message boxes.
#pragma once

#include "ui/Dialogs.h"
#include "app/ViewerFrm.h"
#include "common/Modal.h"
#include "common/TestFolder.h"
#include "editor/CardFrm.h"
#include "store/CardStore.h"
#include "store/CodePage.h"
#include "store/Options.h"

#include <QKeyEvent>
#include <QAbstractItemModel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A fresh storage folder, written to options.ini so that every person picker
// the editor opens lists the same cards and sees the same options.
class TStorage {
public:
    explicit TStorage(bool autoRename = false, const std::string &templateText = std::string(DefaultTemplate))
    {
        path_ = folder_.Storage();
        Options = TOptions{};
        Options.Path = path_;
        Options.AutoRename = autoRename;
        Options.Template = templateText;
        SaveOptions(Options);
    }

    const std::string &Path() const { return path_; }
    std::string Folder(const std::string &id) const { return path_ + "/" + id; }
    bool Exists(const std::string &id) const { return std::filesystem::is_directory(Folder(id)); }

    // A card written by the program from a record.
    TPersonRecord Card(const std::string &id, const std::function<void(TPersonRecord &)> &fill = {}) const
    {
        std::filesystem::create_directories(Folder(id));
        TPersonRecord card;
        card.Identifier = id;
        if (fill)
            fill(card);
        SavePerson(path_, card);
        return LoadPerson(id, path_);
    }
    // A card file as written by hand (UTF-8 text stored in Windows-1251, LF
    // line ends): any rewrite by the program changes its bytes.
    void HandWritten(const std::string &id, const std::string &ini) const
    {
        std::filesystem::create_directories(Folder(id));
        TTestFolder::WriteBytes(Folder(id) + "/person.ini", Utf8ToCp1251(ini));
    }
    std::string Bytes(const std::string &id, const std::string &file = "person.ini") const
    {
        return TTestFolder::ReadBytes(Folder(id) + "/" + file);
    }
    TPersonRecord Load(const std::string &id) const { return LoadPerson(id, path_); }

private:
    TTestFolder folder_;
    std::string path_;
};

// Types text into the widget with the keyboard, character by character; "\n"
// is the Enter key. (QTest::keyClicks handles Latin-1 only.)
inline void TypeText(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// As on a desktop: the modal window becomes the active one, so that focus
// moves in it. (Activation arrives later than the window's own state says.)
inline void Activate(QWidget &window)
{
    window.activateWindow();
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }))
        QTest::qFail("the window did not become the active one", __FILE__, __LINE__);
}

// Opens the editor on card, runs act on the open window and leaves it with OK
// (or Cancel). Returns what EditCard returned; *shown tells whether the window
// was shown at all.
inline bool RunEditor(const std::string &storage, TPersonRecord &card, const std::function<void(TFrmCard &)> &act,
                      bool ok = true, bool *shown = nullptr)
{
    WhenModal<TFrmCard>(
        [act, ok](TFrmCard &form) {
            Activate(form);
            act(form);
            QTest::mouseClick(ok ? form.BtnOK : form.BtnCancel, Qt::LeftButton);
        },
        shown);
    return EditCard(storage, card, PickPerson);
}

// Answers the next person picker: selects the row of identifier (none when
// empty) and presses one of its buttons (BtnSelect, BtnNotSelect, BtnCancel).
inline void AnswerPicker(const std::string &identifier, QPushButton *TFrmViewer::*button)
{
    WhenModal<TFrmViewer>([identifier, button](TFrmViewer &picker) {
        for (int row = 0; row < picker.RowCount(); ++row)
            if (picker.RowIdentifier(row) == identifier)
                picker.LstVw->setCurrentIndex(picker.LstVw->model()->index(row, 0));
        QTest::mouseClick(picker.*button, Qt::LeftButton);
    });
}
