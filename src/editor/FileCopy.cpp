/*
 * Copies a file through the store's atomic writer: AppendFileTo streams the source in chunks and
 * turns open or read failures into a TStoreError naming it, and CopyFileAtomically commits only
 * after the whole copy succeeded.
 */
#include "editor/FileCopy.h"
#include "store/FileIO.h"
#include "store/StoreError.h"

#include <QFile>

namespace {

constexpr qint64 CopyChunk = 1 << 20;

[[noreturn]] void ReadFailure(const QString &path, const QString &reason)
{
    throw TStoreError(QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(path, reason).toStdString());
}

} // namespace

void AppendFileTo(TAtomicFileWriter &writer, const QString &sourcePath)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        ReadFailure(sourcePath, source.errorString());
    for (;;) {
        const QByteArray chunk = source.read(CopyChunk);
        // Checked before emptiness: a failed read also returns an empty chunk, which would
        // otherwise end the loop as if the file were finished.
        if (source.error() != QFileDevice::NoError)
            ReadFailure(sourcePath, source.errorString());
        if (chunk.isEmpty())
            break;
        writer.Write(std::string_view(chunk.constData(), std::size_t(chunk.size())));
    }
}

void CopyFileAtomically(const QString &sourcePath, const QString &targetPath)
{
    TAtomicFileWriter writer(targetPath.toStdString());
    AppendFileTo(writer, sourcePath);
    writer.Commit();
}
