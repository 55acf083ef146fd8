// Replacing a file in a card folder without ever leaving half of it behind.
// The new content goes to a hidden temporary file beside the target and is
// renamed over the target only on Commit; dropping the object before that
// removes the temporary file and leaves the old target untouched. A target
// that is a symbolic link is replaced as a link, never written through, so a
// link planted in a card folder cannot make the program write elsewhere.
// Large files are streamed, never held in memory whole.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QTemporaryFile;

class TAtomicFile {
public:
    explicit TAtomicFile(const QString &targetPath);
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile &) = delete;
    TAtomicFile &operator=(const TAtomicFile &) = delete;

    // Creates the temporary file. False when the target's folder is not writable.
    bool Open();
    bool Write(const QByteArray &bytes);
    // Appends the whole content of the file at sourcePath.
    bool CopyFrom(const QString &sourcePath);
    // Flushes the content to disk and renames it over the target.
    bool Commit();

    // What went wrong with the last failed call, in the system's words.
    const QString &ErrorString() const { return error_; }

private:
    bool Fail(const QString &error);

    QString target_;
    std::unique_ptr<QTemporaryFile> temp_;
    QString error_;
};

// Copies source to target through a TAtomicFile. On failure the old target is
// intact and error (when given) holds the system's reason.
bool CopyFileAtomically(const QString &sourcePath, const QString &targetPath, QString *error = nullptr);
