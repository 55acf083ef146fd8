/*
 * Reads the cards of a storage on several threads. TStorageScan owns the storage folder's
 * descriptor, an optional folder memo and a store reader used as a fallback. Run lets each worker
 * take chunks of card positions from a shared counter; each worker reuses one TScannedCard, which
 * Read fills before the callback sees it. Only worker 0 reports progress. A false answer from it
 * or an exception stops the others at their next chunk, and the first exception is thrown again
 * after all have ended. Remember belongs after a Run that was not stopped.
 */
#include "store/StorageScan.h"

#include "store/Ascii.h"
#include "store/CardFolderRead.h"
#include "store/Parallel.h"
#include "store/StoreError.h"
#include "store/StoreInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace store_detail;

// One thread per 1000 cards, held between 1 and the processors the process may run on. For
// example, 3500 cards on 8 processors give 3 threads; 500 cards give 1; 20000 give 8.
unsigned ScanThreads(std::size_t cardCount)
{
    constexpr std::size_t MinCardsPerThread = 1000;
    cpu_set_t allowed;
    std::size_t processors = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                                 ? std::size_t(CPU_COUNT(&allowed))
                                 : std::size_t(std::thread::hardware_concurrency());
    // hardware_concurrency may report 0, so at least one processor is assumed.
    processors = std::max<std::size_t>(processors, 1);
    return unsigned(std::clamp<std::size_t>(cardCount / MinCardsPerThread, 1, processors));
}

// ---------------------------------------------------------------------------
// One card
// ---------------------------------------------------------------------------

TScannedCard::~TScannedCard()
{
    if (folder_ >= 0)
        ::close(folder_);
}

// Readies the card for the next position. name_ points into the scan's name list, so that list
// must outlive the card.
void TScannedCard::Next(std::size_t index, const std::string &name)
{
    if (folder_ >= 0)
        ::close(folder_);
    folder_ = -1;
    folderTried_ = false;
    Index = index;
    name_ = &name;
    Error.clear();
    Failure = nullptr;
    Listed = false;
    Listing = TFolderListing{};
}

int TScannedCard::Folder()
{
    // The folder is opened at most once per card: folderTried_ keeps a failed open from being
    // tried again for the same card.
    if (folder_ < 0 && !folderTried_ && storage_ >= 0) {
        folderTried_ = true;
        // A blank name may stand for another folder, as everywhere in the store.
        thread_local std::string blank;
        const std::string *name = name_;
        // The resolved name is held in a thread-local string, so the pointer to it stays valid
        // without a copy per card.
        if (Trim(*name_).empty()) {
            if (!CardFolderName(storage_, *name_, blank))
                return -1;
            name = &blank;
        }
        // A link to a folder is followed only while it stays inside the storage folder.
        folder_ = ::openat(storage_, name->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder_ < 0)
            folder_ = OpenBeneath(storage_, name->c_str(), O_RDONLY | O_DIRECTORY);
    }
    return folder_;
}

bool TScannedCard::ReadFile(const char *name, std::string &text)
{
    text.clear();
    const int folder = Folder();
    if (folder < 0)
        return false;
    // A link is no card file: it could lead out of the storage folder.
    const TOwnedFd file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // A missing file, or a link refused by O_NOFOLLOW, gives false with empty text. Any other
    // failure to open or stat throws through ReadFailed.
    if (file.Fd() < 0 && (errno == ENOENT || errno == ELOOP))
        return false;
    struct stat info;
    if (file.Fd() < 0 || ::fstat(file.Fd(), &info) != 0)
        ReadFailed(name, errno);
    // Anything that is not a regular file reads as absent.
    if (!S_ISREG(info.st_mode))
        return false;
    // One byte more than the stated size lets a file of exactly that size finish with a
    // zero-length read without regrowing. For example, a 100-byte file gets 101 bytes, reads 100,
    // then 0. A file that grew since the stat doubles the buffer when it is full.
    text.resize(std::size_t(info.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == text.size())
            text.resize(2 * text.size());
        const ssize_t got = ::read(file.Fd(), text.data() + used, text.size() - used);
        // A read cut short by a signal is simply retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            text.clear();
            ReadFailed(name, errno);
        }
        if (got == 0)
            break;
        used += std::size_t(got);
    }
    text.resize(used);
    return true;
}

// Always throws, with the full path of the file in the message.
void TScannedCard::ReadFailed(const char *name, int error) const
{
    throw TStoreError(ReadFailureText(*storagePath_ + "/" + Name() + "/" + name, error));
}

// Gives the regular files of the card's documents folder, sorted so the order does not depend on
// the order of the directory. A missing card folder or documents folder gives an empty list.
void TScannedCard::ListDocuments(std::vector<std::string> &names)
{
    names.clear();
    const int folder = Folder();
    if (folder < 0)
        return;
    const TOwnedFd documents(::openat(folder, "documents", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (documents.Fd() < 0)
        return;
    ListOpenFolder(documents.Fd(), false, [&](std::string_view name, unsigned char type) {
        if (name == "." || name == "..")
            return;
        struct stat info;
        // When the directory entry gives no type, fstatat without following links decides, so a
        // link is never counted.
        if (type == DT_REG || (type == DT_UNKNOWN &&
                               ::fstatat(documents.Fd(), std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISREG(info.st_mode)))
            names.emplace_back(name);
    });
    std::sort(names.begin(), names.end());
}

// ---------------------------------------------------------------------------
// The scan
// ---------------------------------------------------------------------------

TStorageScan::TStorageScan(const std::string &storagePath, const std::vector<std::string> &names, TScanOptions options)
    : storagePath_(storagePath),
      names_(names),
      options_(std::move(options)),
      threads_(unsigned(std::clamp<std::size_t>(options_.Threads ? options_.Threads : ScanThreads(names.size()), 1,
                                                std::max<std::size_t>(names.size(), 1)))),
      storage_(::open(storagePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      local_(IsLocalFileSystem(storage_)),
      reader_(storagePath)
{
    // The memo is used only when folders are listed and a memo was asked for.
    if (options_.Listing && options_.Memo)
        memo_ = std::make_unique<TFolderMemoRun>(
            options_.MemoFile ? *options_.MemoFile : TFolderMemo::FilePath(storagePath), storage_, local_, threads_);
}

TStorageScan::~TStorageScan()
{
    if (storage_ >= 0)
        ::close(storage_);
}

void TStorageScan::Read(TScannedCard &card, std::size_t index)
{
    const std::string &name = names_[index];
    card.Next(index, name);
    TPersonRecord &record = card.Record;
    const bool person = options_.Person;
    bool read = false;
    if (options_.Listing && storage_ >= 0) {
        // A folder remembered clean and unchanged since is not listed: its
        // person.ini is opened from the storage folder. Any other is opened
        // once, listed, and its person.ini found from it.
        TFolderMemoRun::TVisit visit;
        if (memo_)
            visit = memo_->Visit(card.Worker, index, name);
        if (visit.Remembered) {
            card.Listed = true;
            card.Listing.SetFlags(visit.Flags);
            // With Person off, a remembered folder counts as read without opening anything.
            read = !person || LoadPersonBeneath(storage_, name, record, options_.Fields, local_);
        } else {
            const int folder = ::openat(storage_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (memo_)
                memo_->Stamp(visit, folder);
            // The descriptor is handed to the card, so Folder() reuses it. After a failed open
            // folderTried_ stays false, letting Folder() try the path that follows a link.
            card.folder_ = folder;
            card.folderTried_ = folder >= 0;
            // A link to a folder inside the storage folder is listed through the link.
            const int listed = card.Folder();
            if (listed >= 0 && ListCardFolder(listed, local_, card.Listing)) {
                card.Listed = true;
                // Only a folder opened directly, not through a link, and listed clean is taught to
                // the memo.
                if (memo_ && folder >= 0 && card.Listing.Clean())
                    memo_->Learn(card.Worker, index, visit, card.Listing);
            }
            read = !person || LoadPersonInFolder(folder, name, record, options_.Fields, local_);
        }
    } else {
        read = !person || LoadPersonBeneath(storage_, name, record, options_.Fields, local_);
    }
    if (read)
        return;
    // Whatever this way cannot tell (a link, a missing file, a failed read)
    // is read the store's way, which knows what each gives.
    try {
        reader_.Load(name, record, options_.Fields);
    } catch (const TStoreError &failure) {
        // The failure is kept on the card and the record is left holding only its identifier, so
        // the callback still sees every card.
        card.Error = failure.what();
        card.Failure = std::current_exception();
        record = TPersonRecord{};
        record.Identifier = name;
    }
}

bool TStorageScan::Run(void (*each)(void *context, TScannedCard &card), void *context)
{
    // Chunks of cards taken in turn: threads that wait on the disk longer
    // than others read fewer. One thread alone takes fewer at a time, to
    // hear of a stop sooner.
    const std::size_t chunk = threads_ > 1 ? 256 : 16;
    const std::size_t total = names_.size();
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&](unsigned worker) noexcept {
        try {
            TScannedCard card;
            card.Worker = worker;
            card.storage_ = storage_;
            card.storagePath_ = &storagePath_;
            for (;;) {
                // The counter may run past total on the last chunks; a begin at or beyond total
                // just ends that worker.
                const std::size_t begin = next.fetch_add(chunk);
                // A stop is seen only between chunks, so each thread finishes up to one chunk
                // after a stop is asked for.
                if (begin >= total || stop.load(std::memory_order_relaxed))
                    break;
                const std::size_t end = std::min(total, begin + chunk);
                for (std::size_t i = begin; i < end; ++i) {
                    Read(card, i);
                    each(context, card);
                }
                const std::size_t now = done.fetch_add(end - begin) + (end - begin);
                // Only worker 0, which ForEachRange runs on the calling thread, calls Progress,
                // keeping the report to one thread at a time.
                if (worker == 0 && options_.Progress && !options_.Progress(now, total)) {
                    stopped_ = true;
                    stop = true;
                }
            }
        } catch (...) {
            // Only the first exception is kept; the stop flag ends the other workers at their next
            // chunk.
            const std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            stop = true;
        }
    };
    // Each slice of ForEachRange is one worker index. If threads cannot be started, the calling
    // thread runs the left slices one after another, and their worker indices stay distinct.
    ForEachRange(threads_, threads_, [&](std::size_t worker, std::size_t, std::size_t) { work(unsigned(worker)); });
    if (failure)
        std::rethrow_exception(failure);
    // False means the progress report asked to stop.
    return !stopped_;
}

void TStorageScan::Remember() const
{
    // The memo is saved only after a complete scan, never after a stopped one.
    if (memo_ && !stopped_)
        memo_->Finish(names_);
}

bool TStorageScan::LeftTooFresh() const
{
    return memo_ && memo_->LeftTooFresh();
}
