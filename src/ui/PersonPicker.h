// Choosing a person from the card list, handed as a service to the windows that
// need it (the editor's parent fields, the person lists). Whoever opens those
// windows supplies it, so they never reach up to the main window, which
// implements it.
#pragma once

#include <functional>
#include <string>

class QWidget;

// Shows the chooser over owner. True when the user decided: identifier is then
// the chosen card, or empty for "nobody". False when the user cancelled.
using TPersonPicker = std::function<bool(QWidget *owner, std::string &identifier)>;
