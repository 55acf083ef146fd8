// The desktop's trash, by the freedesktop.org rules.
#pragma once

#include <string>

enum class TTrashResult {
    Moved,    // the file or folder is in the trash and can be restored from there
    NoTrash,  // no trash can be found or made for it; nothing was changed
};

// Moves a file or folder into the desktop's trash by the freedesktop.org trash
// rules: the home trash ($XDG_DATA_HOME/Trash) for a path on the home trash's
// file system, otherwise $topdir/.Trash/$uid or $topdir/.Trash-$uid of the
// path's own file system; "files" and "info" are made when missing. The entry
// in "info" is written and flushed before the move, so the trash can always
// tell where the item came from. A name already in the trash gets a number;
// nothing in the trash is replaced. trashedPath, when given, receives where
// the item went. Throws TStoreError when the path is missing or the move fails
// (the item then stays where it was). A trash inside keepOutOf (the storage
// folder the item is in) is never made or used: the item then has NoTrash.
// A name too long to get an info file beside it is shortened in the trash.
TTrashResult MoveToTrash(const std::string &path, std::string *trashedPath = nullptr,
                         const std::string &keepOutOf = {});
// Whether MoveToTrash would find a trash for the path (making it when missing).
bool TrashAvailable(const std::string &path, const std::string &keepOutOf = {});
