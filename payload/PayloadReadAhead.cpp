// Inflating ahead of the pass: while the message thread writes one entry, flushes and shows its
// progress, the next entries are inflated and checked here, one per core, so that the cores share
// the work instead of taking turns.
#include "payload/PayloadReadAhead.h"

namespace
{
    /** As much as a write takes at once: a piece is handed on in one read. */
    constexpr size_t largestPiece = (size_t) 1 << 20;

    /** The read-ahead's threads read only what lies in the archive's memory as its record says;
        any other entry goes through juce's stream, on the thread that asks for it. */
    std::vector<int> readInPlace (const PayloadArchive& archive, std::vector<int> order)
    {
        order.erase (std::remove_if (order.begin(), order.end(), [&] (int index) { return ! archive.readsEntryInPlace (index); }),
                     order.end());
        return order;
    }
}

class PayloadReadAhead::Worker : public juce::Thread
{
public:
    explicit Worker (PayloadReadAhead& o) : juce::Thread ("Payload read-ahead"), owner (o) {}

    void run() override     { owner.work(); }

private:
    PayloadReadAhead& owner;
};

int PayloadReadAhead::defaultThreads()
{
    return juce::jlimit (1, 4, juce::SystemStats::getNumCpus());
}

PayloadReadAhead::PayloadReadAhead (const PayloadArchive& a, std::vector<int> entryOrder, size_t maxBytesInFlight,
                                    int threads)
    : archive (a),
      order (readInPlace (a, std::move (entryOrder))),
      bound (maxBytesInFlight),
      // At least four pieces fit in the bound, so that a thread is never held up by one.
      pieceSize (juce::jlimit ((size_t) 1, largestPiece, maxBytesInFlight / 4))
{
    if (bound == 0 || order.empty())
    {
        stopping = true;
        return;
    }

    for (int i = juce::jlimit (1, (int) order.size(), threads); --i >= 0;)
    {
        workers.push_back (std::make_unique<Worker> (*this));
        workers.back()->startThread();
    }
}

PayloadReadAhead::~PayloadReadAhead()
{
    stop();
}

void PayloadReadAhead::stop()
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        stopping = true;
        queues.clear();
        frontTaken = 0;
        bytesInFlight = 0;
    }

    workerWake.notify_all();
    readerWake.notify_all();

    // Never killed: a thread only inflates one piece between its looks at the flag.
    for (auto& worker : workers)
        worker->stopThread (-1);

    // Each thread's last act was to let go of the lock: taking it here orders all they did before
    // what follows, which the polling join alone does not show to a race checker.
    const std::lock_guard<std::mutex> sl (lock);
}

size_t PayloadReadAhead::getPeakBytesInFlight() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return peakBytesInFlight;
}

//==============================================================================
void PayloadReadAhead::work()
{
    for (;;)
    {
        int slot = 0;

        {
            const std::lock_guard<std::mutex> sl (lock);

            if (stopping || nextSlot >= (int) order.size())
                return;

            slot = nextSlot++;
        }

        readEntry (slot);
    }
}

void PayloadReadAhead::readEntry (int slot)
{
    PayloadArchive::EntryReader reader (archive, order[(size_t) slot]);

    Piece opened;
    opened.slot = slot;
    opened.openResult = reader.getOpenResult();

    if (! push (std::move (opened), false) || reader.getOpenResult() != PayloadArchive::ReadResult::ok)
        return;

    for (;;)
    {
        if (! makeRoom (slot))
            return;

        Piece piece;
        piece.slot = slot;
        piece.data.malloc (pieceSize);

        // Without memory for the piece the entry fails as a damaged one does: never a short file.
        const auto n = piece.data != nullptr ? reader.read (piece.data, (int) pieceSize) : -1;

        if (n > 0)
        {
            piece.kind = Piece::Kind::bytes;
            piece.size = (size_t) n;

            if ((size_t) n < pieceSize)
                piece.data.realloc ((size_t) n);

            if (! push (std::move (piece), true))
                return;

            continue;
        }

        piece.data.free();
        piece.kind = Piece::Kind::ended;
        piece.endResult = n < 0 ? -1 : 0;
        push (std::move (piece), true);
        return;
    }
}

bool PayloadReadAhead::makeRoom (int slot)
{
    // Room for one more piece is counted before its memory is taken. An entry further on than
    // the one read next leaves that one room for a piece, so that the reader always gets on.
    std::unique_lock<std::mutex> sl (lock);

    for (;;)
    {
        if (stopping || slot < headSlot)
            return false;

        const auto limit = slot == headSlot ? bound : bound - pieceSize;

        if (bytesInFlight + pieceSize <= limit)
        {
            bytesInFlight += pieceSize;
            peakBytesInFlight = juce::jmax (peakBytesInFlight, bytesInFlight);
            return true;
        }

        workerWake.wait (sl);
    }
}

bool PayloadReadAhead::push (Piece&& piece, bool counted)
{
    {
        const std::lock_guard<std::mutex> sl (lock);

        if (stopping)
            return false;

        // What the piece holds is counted from now on, instead of the room it was given.
        if (counted)
            bytesInFlight -= pieceSize - piece.size;

        if (piece.slot < headSlot)
        {
            bytesInFlight -= piece.size;
            workerWake.notify_all();
            return false;
        }

        queues[piece.slot].push_back (std::move (piece));
    }

    readerWake.notify_all();
    return true;
}

void PayloadReadAhead::dropFront (std::deque<Piece>& pieces)
{
    bytesInFlight -= pieces.front().size;
    pieces.pop_front();
    frontTaken = 0;
    workerWake.notify_all();
}

void PayloadReadAhead::dropBefore (int slot)
{
    while (! queues.empty() && queues.begin()->first < slot)
    {
        for (const auto& piece : queues.begin()->second)
            bytesInFlight -= piece.size;

        queues.erase (queues.begin());
    }

    frontTaken = 0;
    workerWake.notify_all();
}

//==============================================================================
int PayloadReadAhead::claim (int index, PayloadArchive::ReadResult& openResult)
{
    std::unique_lock<std::mutex> sl (lock);

    if (stopping || claimed || readerSlot >= (int) order.size())
        return -1;

    const auto found = std::find (order.begin() + readerSlot, order.end(), index);

    if (found == order.end())
        return -1;

    // Further on in the order: what lies before it will not be asked for any more.
    const auto slot = (int) (found - order.begin());
    headSlot = slot;
    dropBefore (slot);
    nextSlot = juce::jmax (nextSlot, slot);
    readerSlot = slot + 1;
    claimed = true;

    for (;;)
    {
        if (stopping)
        {
            claimed = false;
            return -1;
        }

        const auto pieces = queues.find (slot);

        if (pieces != queues.end() && ! pieces->second.empty())
        {
            const auto& front = pieces->second.front();

            // Nothing else can be at the front now; should it be, the entry is read directly.
            if (front.kind != Piece::Kind::opened)
            {
                jassertfalse;
                claimed = false;
                return -1;
            }

            openResult = front.openResult;
            dropFront (pieces->second);
            return slot;
        }

        readerWake.wait (sl);
    }
}

int PayloadReadAhead::take (int slot, void* dest, int maxBytes)
{
    std::unique_lock<std::mutex> sl (lock);

    for (;;)
    {
        if (stopping)
            return -1;

        const auto pieces = queues.find (slot);

        if (pieces != queues.end() && ! pieces->second.empty())
        {
            auto& front = pieces->second.front();

            if (front.kind == Piece::Kind::opened)
                return -1;

            if (front.kind == Piece::Kind::ended)
            {
                const auto result = front.endResult;
                dropFront (pieces->second);
                return result;
            }

            const auto n = juce::jmin ((size_t) maxBytes, front.size - frontTaken);
            std::memcpy (dest, front.data + frontTaken, n);
            frontTaken += n;

            if (frontTaken == front.size)
                dropFront (pieces->second);

            return (int) n;
        }

        readerWake.wait (sl);
    }
}

void PayloadReadAhead::release (int slot)
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        claimed = false;

        // An entry left before its end (its write failed) is not read on: a retry reads it directly.
        headSlot = slot + 1;
        dropBefore (slot + 1);
    }

    workerWake.notify_all();
}

//==============================================================================
PayloadReadAhead::Reader::Reader (PayloadReadAhead* readAhead, const PayloadArchive& source, int index)
    : ahead (readAhead)
{
    if (ahead != nullptr)
        slot = ahead->claim (index, openResult);

    if (slot < 0)
    {
        direct = std::make_unique<PayloadArchive::EntryReader> (source, index);
        openResult = direct->getOpenResult();
    }
}

PayloadReadAhead::Reader::~Reader()
{
    if (slot >= 0)
        ahead->release (slot);
}

int PayloadReadAhead::Reader::read (void* dest, int maxBytes)
{
    if (openResult != PayloadArchive::ReadResult::ok)
        return -1;

    if (direct != nullptr)
        return direct->read (dest, maxBytes);

    if (maxBytes <= 0 || endResult < 0)
        return -1;

    if (endResult == 0)
        return 0;

    const auto n = ahead->take (slot, dest, maxBytes);

    if (n <= 0)
        endResult = n;

    return n;
}
