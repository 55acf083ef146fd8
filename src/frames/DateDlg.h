// The date dialog: enters one card date whose day, month and year may each be
// unknown (0).
#pragma once

#include "store/CardStore.h"

class QWidget;

// Shows the dialog on date. True on OK, date then holding the confirmed card
// date; false otherwise, date unchanged.
bool ExecuteDateDialog(TCardDate &date, QWidget *owner = nullptr);
