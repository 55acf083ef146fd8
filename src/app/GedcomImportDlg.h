// "Импорт из GEDCOM...": the file, the new storage folder, the import with its
// progress, the report.
#pragma once

#include <string>

class QWidget;

// Asks for a GEDCOM file and a new or empty folder for it (proposed: a new
// folder named after the file beside the current storage), imports with a
// progress dialog that can cancel, and shows the report. Returns the new
// storage folder when the user wants to open it, "" otherwise.
std::string ImportFromGedcom(QWidget *owner, const std::string &currentStorage, const std::string &folderTemplate);

// The folder proposed for a file: beside the current storage, named after the
// file, with " (2)", " (3)", ... when that name is taken.
std::string ProposedImportFolder(const std::string &currentStorage, const std::string &gedcomPath);

// The thumbnail of a photo an import put into a new card (for the import's
// MakeThumbnail): made as the editor makes it; none when the photo cannot be read.
void MakeImportedThumbnail(const std::string &photoPath, const std::string &thumbnailPath);
