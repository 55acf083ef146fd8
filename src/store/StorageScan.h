// Reading every card of a storage folder: the one way the tree check, the
// export, the card list and the folder memo's background listing go over a
// whole storage. The cards are read on several threads, each card's
// person.ini found from the open storage folder with no path walked again;
// when the caller wants the card's other files, each card folder is listed
// once, or not at all when the folder memo vouches for it, and what the
// listings tell is remembered for the next run.
#pragma once

#include "store/CardStore.h"
#include "store/FolderMemo.h"
#include "store/ProgressReport.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// The threads worth reading that many cards on at once: one per processor
// the program may run on, fewer for short lists, since starting a thread
// costs about as much as reading a few dozen cards.
unsigned ScanThreads(std::size_t cardCount);

struct TScanOptions {
    // Whether person.ini is read, and which of its fields.
    bool Person = true;
    TPersonFields Fields = TPersonFields::All;
    // Whether each card folder's listing is wanted (its files, copies left by
    // sync tools, temporary files): the memo is used and taught.
    bool Listing = false;
    // Whether the folder memo is used for the listings: not for a few cards
    // picked out of many. MemoFile: the memo's file when not the storage
    // folder's own (TFolderMemo::FilePath, which reads the environment: a
    // scan on a thread of its own is given it).
    bool Memo = true;
    std::optional<std::string> MemoFile;
    // 0: ScanThreads of the card count.
    unsigned Threads = 0;
    // Told on the calling thread as the cards go; false stops the scan.
    TProgressReport Progress;
};

class TStorageScan;

// One card as a scan hands it over. Each thread reads card after card into
// one of these, whose strings keep their room.
class TScannedCard {
public:
    TScannedCard() = default;
    ~TScannedCard();
    TScannedCard(const TScannedCard &) = delete;
    TScannedCard &operator=(const TScannedCard &) = delete;

    std::size_t Index = 0;  // the card folder's position in the names scanned
    unsigned Worker = 0;    // the thread that read it: 0 .. TStorageScan::Threads() - 1
    // person.ini as LoadPerson gives it. When it cannot be read, Error says
    // why (a complete sentence), Failure holds the store's exception, and the
    // record is blank but for the identifier.
    TPersonRecord Record;
    std::string Error;
    std::exception_ptr Failure;
    // What the folder's listing (or the memo) says, when Listed.
    bool Listed = false;
    TFolderListing Listing;

    // The name of the card folder.
    const std::string &Name() const { return *name_; }
    // Reads the card's own file `name` (biography.txt, a data file) into text:
    // false, text empty, when the card folder holds no regular file of that
    // name. Throws TStoreError when it is there but cannot be read.
    bool ReadFile(const char *name, std::string &text);
    // The regular files inside the card's documents folder, sorted.
    void ListDocuments(std::vector<std::string> &names);

private:
    friend class TStorageScan;
    void Next(std::size_t index, const std::string &name);
    int Folder();
    [[noreturn]] void ReadFailed(const char *name, int error) const;

    const std::string *name_ = nullptr;
    const std::string *storagePath_ = nullptr;
    int storage_ = -1;
    int folder_ = -1;       // the card folder, opened when first needed
    bool folderTried_ = false;
};

class TStorageScan {
public:
    // names: the card folders as ListCardFolders gives them (the memo goes by
    // their positions); they must outlive the scan.
    TStorageScan(const std::string &storagePath, const std::vector<std::string> &names, TScanOptions options);
    ~TStorageScan();
    TStorageScan(const TStorageScan &) = delete;
    TStorageScan &operator=(const TStorageScan &) = delete;

    // The threads Run reads on: a caller keeps one state per thread, found by
    // TScannedCard::Worker.
    unsigned Threads() const { return threads_; }

    // Gives every card to each(card), in no order, on the reading threads;
    // each thread's cards come in the order of the names. False when Progress
    // stopped the scan (some cards were not given). The first exception each
    // throws stops the scan and is thrown again here once every thread ended.
    template <typename TEach>
    bool Run(TEach &&each)
    {
        return Run([](void *context, TScannedCard &card) { (*static_cast<std::remove_reference_t<TEach> *>(context))(card); },
                   &each);
    }
    bool Run(void (*each)(void *context, TScannedCard &card), void *context);

    // Writes what the listings taught the memo; nothing after a stopped run.
    void Remember() const;
    // Whether the memo is used (a listing scan of a storage folder on a local disk).
    bool Remembers() const { return memo_ && memo_->Used(); }
    // Whether some folder listed clean had changed too lately to be remembered.
    bool LeftTooFresh() const;

private:
    void Read(TScannedCard &card, std::size_t index);

    std::string storagePath_;
    const std::vector<std::string> &names_;
    TScanOptions options_;
    unsigned threads_;
    int storage_ = -1;  // the storage folder, open for listing
    bool local_ = false;
    bool stopped_ = false;
    TCardReader reader_;
    std::unique_ptr<TFolderMemoRun> memo_;
};
