// Reading pictures safely. The size a file's header declares is checked before
// anything is decoded, so a hostile or broken JPEG cannot make the program
// allocate gigabytes; the library's own allocation limit stays as a second
// fence (the environment can override that one, not this check).
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

inline constexpr int MaxPictureSide = 20000;
inline constexpr qint64 MaxPicturePixels = 120'000'000;

// Reads the picture at path. When scaledSize is valid the picture is decoded
// straight to that size (cheap for JPEG). On failure returns a null image and,
// when error is given, a Russian sentence naming the file.
QImage ReadPicture(const QString &path, QString *error = nullptr, QSize scaledSize = {});

// The size the file's header declares; invalid when it cannot be read.
QSize PictureSize(const QString &path);
