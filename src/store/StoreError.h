// The one exception of the card store: a file-system failure the user has
// to hear about.
#pragma once

#include <stdexcept>
#include <string>

// A file-system failure the user has to hear about (a card file that cannot be
// read or written, a full disk). what() is a complete Russian sentence naming
// the file; the application shows it in a message box and goes on.
class TStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why a file operation failed, in Russian words ("на диске нет места").
std::string ErrorReason(int error);
