// Card folders inside the storage folder: the path an identifier names,
// listing, making and renaming them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True when the identifier can name a card folder: not "." or "..", and no "/"
// and no NUL byte in it. Identifiers come from card files written by anyone;
// one that is not a single folder name names no card, so nothing is ever read
// or written outside the storage folder because of what a card file says.
// (The empty and the all-blank identifier are valid: they map to "default_card".)
bool IsCardIdentifier(std::string_view identifier);

// storage + "/" + identifier; "default_card" for an identifier that is empty or
// made only of characters with codes up to 32. The empty string when the
// identifier is not a valid card identifier (see IsCardIdentifier): every file
// operation on the empty path fails, so such a link reads as a missing card.
std::string CardFolderPath(const std::string &storagePath, const std::string &identifier);
// CardFolderPath + "/person.ini" (empty when CardFolderPath is empty).
std::string PersonFilePath(const std::string &storagePath, const std::string &identifier);
// CardFolderPath + "/documents" (empty when CardFolderPath is empty).
std::string DocumentsFolderPath(const std::string &storagePath, const std::string &identifier);


// The names of the folders directly inside the storage folder (hidden ones
// included, "." and ".." not), in the order the file system lists them; files
// and a disk's trash folders (see IsTrashFolderName) are not cards. Empty
// when the folder cannot be listed.
std::vector<std::string> ListCardFolders(const std::string &storagePath);
// ".Trash" and ".Trash-" followed by a user number: the trash of a disk whose
// top folder is the storage folder, made there by a file manager.
bool IsTrashFolderName(std::string_view name);
// Creates the card folder (one level: the storage folder must exist). False
// when it cannot be made or a folder of that name already exists.
bool CreateCardFolder(const std::string &storagePath, const std::string &identifier);
// Renames a card folder inside the storage folder. False (nothing changed) when
// either identifier is not a single folder name, the source is missing, or the
// new name is taken by anything at all (an existing folder is never replaced,
// not even an empty one).
bool RenameCardFolder(const std::string &storagePath, const std::string &oldId, const std::string &newId);

