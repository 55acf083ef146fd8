// Copying a chosen file into a card folder through the store's atomic writer,
// so that a failed copy never leaves half a file in place of the old one.
#pragma once

#include "store/FileIO.h"

#include <QString>

// Appends the whole file at sourcePath to the writer, piece by piece (a
// document may be far larger than what should be held in memory). Throws
// TStoreError naming the source when it cannot be read.
void AppendFileTo(TAtomicFileWriter &writer, const QString &sourcePath);

// Replaces targetPath by a copy of sourcePath. Throws TStoreError; the old
// target is intact after a failure.
void CopyFileAtomically(const QString &sourcePath, const QString &targetPath);
