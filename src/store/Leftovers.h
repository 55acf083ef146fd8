// Work a program keeps on disk only while it runs: a storage being imported
// in a hidden folder, an export's temporary file, a new card's folder while
// its editor is open. Each is recorded in the options folder under a lock
// the program holds; the system drops the lock with the program, so the next
// run can tell what a killed program left, whatever process number it had.
#pragma once

#include <cstddef>
#include <string>

enum class TLeftoverKind {
    HiddenFolder,  // removed with everything in it (its name starts with ".")
    HiddenFile,    // removed (its name starts with ".")
    NewCard,       // a card folder removed only while it holds no person.ini
};

// Records the path for its lifetime; the record goes with the guard (the
// owner finished or cleaned up the work itself). A record that cannot be
// written only means a leftover the next run will not find.
class TLeftoverGuard {
public:
    TLeftoverGuard(TLeftoverKind kind, const std::string &path);
    ~TLeftoverGuard();
    TLeftoverGuard(const TLeftoverGuard &) = delete;
    TLeftoverGuard &operator=(const TLeftoverGuard &) = delete;

private:
    std::string record_;
    int fd_ = -1;
};

// Removes what programs that no longer run left behind, by their records;
// the number of leftovers removed.
std::size_t RemoveLeftovers();
