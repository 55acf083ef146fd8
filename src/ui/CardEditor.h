// Opening the card editor, handed as a service to the windows that offer it
// (the tree, the check, the chart). Whoever opens those windows supplies it,
// so that they never reach into the editor, which lies beside them.
#pragma once

#include <functional>
#include <string>

class QWidget;
struct TPersonRecord;

// Opens the editor over owner on card, a card of the storage folder. True when
// the user left it with OK and the card was saved: card then holds the saved
// record, with the new identifier when the folder got a new name. False on
// Cancel: nothing is written and card is left as it was.
using TCardEditor = std::function<bool(QWidget *owner, const std::string &storagePath, TPersonRecord &card)>;
