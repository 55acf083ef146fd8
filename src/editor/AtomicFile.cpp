#include "editor/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 CopyChunk = 1 << 20;

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A replacement keeps the permission bits of the file it replaces; a new file
// gets those of a freshly created one (0666 less the umask). The temporary
// file itself starts as 0600, which would make every copied document private.
mode_t TargetMode(const QString &target)
{
    struct stat old;
    if (::lstat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        return old.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

TAtomicFile::TAtomicFile(const QString &targetPath) : target_(targetPath) {}

TAtomicFile::~TAtomicFile() = default;  // QTemporaryFile removes an uncommitted file

bool TAtomicFile::Fail(const QString &error)
{
    error_ = error;
    temp_.reset();
    return false;
}

bool TAtomicFile::Open()
{
    const QFileInfo info(target_);
    // Hidden, so that a listing of the folder never shows the unfinished file.
    temp_ = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                             + QStringLiteral(".XXXXXX"));
    if (!temp_->open())
        return Fail(temp_->errorString());
    ::fchmod(temp_->handle(), TargetMode(target_));
    return true;
}

bool TAtomicFile::Write(const QByteArray &bytes)
{
    if (!temp_)
        return false;
    if (temp_->write(bytes) != bytes.size())
        return Fail(temp_->errorString());
    return true;
}

bool TAtomicFile::CopyFrom(const QString &sourcePath)
{
    if (!temp_)
        return false;
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return Fail(source.errorString());
    QByteArray chunk;
    while (!source.atEnd()) {
        chunk = source.read(CopyChunk);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            return Fail(source.errorString());
        if (chunk.isEmpty())
            break;
        if (!Write(chunk))
            return false;
    }
    if (source.error() != QFileDevice::NoError)
        return Fail(source.errorString());
    return true;
}

bool TAtomicFile::Commit()
{
    if (!temp_)
        return false;
    if (!temp_->flush())
        return Fail(temp_->errorString());
    if (::fsync(temp_->handle()) != 0)
        return Fail(SystemError());
    const QByteArray from = QFile::encodeName(temp_->fileName());
    const QByteArray to = QFile::encodeName(target_);
    // rename(2) replaces a link at the target by the file; it never follows it.
    if (std::rename(from.constData(), to.constData()) != 0)
        return Fail(SystemError());
    temp_->setAutoRemove(false);
    temp_.reset();
    return true;
}

bool CopyFileAtomically(const QString &sourcePath, const QString &targetPath, QString *error)
{
    TAtomicFile file(targetPath);
    const bool done = file.Open() && file.CopyFrom(sourcePath) && file.Commit();
    if (!done && error)
        *error = file.ErrorString();
    return done;
}
