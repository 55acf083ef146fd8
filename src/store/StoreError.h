// The one exception of the card store: a file-system failure the user has
// to hear about.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

// A file-system failure the user has to hear about (a card file that cannot be
// read or written, a full disk). what() is a complete Russian sentence naming
// the file; the application shows it in a message box and goes on.
class TStoreError : public std::runtime_error {
public:
    explicit TStoreError(const std::string &text, int error = 0) : std::runtime_error(text), error_(error) {}
    // The system's error number behind it (ENOSPC, EIO, ...), 0 when none.
    int Error() const { return error_; }

private:
    int error_;
};

// A card a change was planned from was written by someone else meanwhile
// (another program on the same storage folder): nothing of the change was
// made. Plan it again from the cards as they are now.
class TCardChangedError : public TStoreError {
public:
    using TStoreError::TStoreError;
};

// How many times a change is planned before a TCardChangedError reaches the user.
inline constexpr int ChangedCardAttempts = 5;

// Why a file operation failed, in Russian words ("на диске нет места").
std::string ErrorReason(int error);
// What the user is told of an exception: the program's own errors are
// Russian sentences already; a lack of memory and a system error are put in
// Russian words; anything else is an internal error, with its text.
std::string UserErrorText(const std::exception &error);
