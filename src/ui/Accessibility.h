// Names for the controls Qt adds by itself, so that a screen reader has
// something to say for each.
#pragma once

class QWidget;

// Names the button a tool bar or menu bar shows when its items do not fit.
void NameOverflowButton(QWidget *bar);
