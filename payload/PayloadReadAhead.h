#pragma once

#include "payload/PayloadArchive.h"
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

/** Inflates the entries a pass is going to write on threads of their own, in the order the pass
    will ask for them, while the pass writes, flushes and waits for the display: no more than
    a bound of inflated bytes is held at once, whatever the entries' sizes. Each thread takes the
    next entry of the order, so that several entries are inflated side by side, one per core;
    the entry the pass reads next always has room, so that entries further on never hold it up.

    The threads only read the archive's memory; everything the pass does to the disk stays with
    the pass. Each entry is read through an EntryReader, so that it is checked (CRC-32 and size)
    exactly as a direct read checks it, and its failure reaches the pass where a direct read's
    would. Only entries read straight from the archive's memory are read ahead (see
    PayloadArchive::readsEntryInPlace); the others are read directly when asked for. An entry
    asked for out of that order (a retry, a target that was skipped) is read directly instead,
    or taken from further on in the order, dropping what lies before it.

    Readers are taken on one thread, one at a time, and must not outlive the read-ahead.
*/
class PayloadReadAhead
{
public:
    /** The default bound of the bytes inflated ahead and not yet taken. */
    static constexpr size_t defaultBound = (size_t) 32 * 1024 * 1024;

    /** One thread per core, at least one, at most four. */
    static int defaultThreads();

    /** Starts inflating the entries at these indices, in this order. A bound of 0 reads
        nothing ahead: every reader then reads directly. */
    PayloadReadAhead (const PayloadArchive& archive, std::vector<int> entryOrder, size_t maxBytesInFlight = defaultBound,
                      int threads = defaultThreads());

    /** Stops the threads and waits for them. */
    ~PayloadReadAhead();

    /** Stops the threads and waits for them; the queue is dropped. A reader of the read-ahead
        still reading then fails, as for a damaged entry. */
    void stop();

    /** The most bytes that were held at once, inflated and not yet taken (whole pieces counted). */
    size_t getPeakBytesInFlight() const;

    size_t getBound() const noexcept   { return bound; }

    /** One entry, with the EntryReader's reads: from the read-ahead's queue when the entry is
        the next one there (or further on), otherwise straight from the archive. */
    class Reader
    {
    public:
        /** ahead may be null: the entry is then read directly. */
        Reader (PayloadReadAhead* ahead, const PayloadArchive& source, int index);
        ~Reader();

        PayloadArchive::ReadResult getOpenResult() const noexcept   { return openResult; }

        /** As EntryReader::read: up to maxBytes; 0 once the entry has ended whole, -1 when it
            is damaged (or the read-ahead was stopped under it). */
        int read (void* dest, int maxBytes);

        /** True when the entry comes from the read-ahead's queue. */
        bool isReadAhead() const noexcept   { return slot >= 0; }

    private:
        PayloadReadAhead* ahead = nullptr;
        int slot = -1;
        PayloadArchive::ReadResult openResult = PayloadArchive::ReadResult::cannotOpen;
        int endResult = 1;                  // 0 or -1 once the entry has ended
        std::unique_ptr<PayloadArchive::EntryReader> direct;

        JUCE_DECLARE_NON_COPYABLE (Reader)
    };

private:
    /** One step of an entry in the queue: its opening, a piece of its bytes, or its end. */
    struct Piece
    {
        enum class Kind { opened, bytes, ended };

        int slot = 0;
        Kind kind = Kind::opened;
        PayloadArchive::ReadResult openResult = PayloadArchive::ReadResult::ok;
        int endResult = 0;
        juce::HeapBlock<char> data;
        size_t size = 0;
    };

    class Worker;

    void work();
    void readEntry (int slot);
    bool makeRoom (int slot);
    bool push (Piece&& piece, bool counted);
    void dropBefore (int slot);
    void dropFront (std::deque<Piece>& pieces);

    int claim (int index, PayloadArchive::ReadResult& openResult);
    int take (int slot, void* dest, int maxBytes);
    void release (int slot);

    const PayloadArchive& archive;
    const std::vector<int> order;
    const size_t bound, pieceSize;

    mutable std::mutex lock;
    std::condition_variable workerWake, readerWake;
    std::map<int, std::deque<Piece>> queues;    // by entry of the order
    size_t frontTaken = 0;                      // bytes of the head entry's front piece handed out
    size_t bytesInFlight = 0, peakBytesInFlight = 0;
    int nextSlot = 0;                           // the entry of the order a thread takes up next
    int headSlot = 0;                           // the one read or read next; those before it are not wanted
    int readerSlot = 0;                         // the first one a reader may still claim
    bool claimed = false, stopping = false;

    std::vector<std::unique_ptr<Worker>> workers;

    JUCE_DECLARE_NON_COPYABLE (PayloadReadAhead)
};
