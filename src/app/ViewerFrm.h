// The main window: the card list with its preview, and in picker mode the
// person picker.
#pragma once

#include <QMainWindow>
#include <string>

class TFrmViewer : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmViewer(QWidget *parent = nullptr);
};

// Shows a picker window over owner. True when the user chose a person
// ("Выбрать", identifier set, empty when no row was ever selected) or chose
// nobody ("Ничего не выбрать", identifier empty); false when cancelled.
bool PickPerson(QWidget *owner, std::string &identifier);
