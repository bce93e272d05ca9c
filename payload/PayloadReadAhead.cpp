// Inflating ahead of the pass: while the message thread writes one entry, flushes and shows its
// progress, the next entries are inflated and checked here, so that the two cores share the
// work instead of taking turns.
#include "payload/PayloadReadAhead.h"

namespace
{
    /** As much as a write takes at once: a piece is handed on in one read. */
    constexpr size_t largestPiece = (size_t) 1 << 20;

    /** The thread reads only what lies in the archive's memory as its record says; any other
        entry goes through juce's stream, on the thread that asks for it. */
    std::vector<int> readInPlace (const PayloadArchive& archive, std::vector<int> order)
    {
        order.erase (std::remove_if (order.begin(), order.end(), [&] (int index) { return ! archive.readsEntryInPlace (index); }),
                     order.end());
        return order;
    }
}

PayloadReadAhead::PayloadReadAhead (const PayloadArchive& a, std::vector<int> entryOrder, size_t maxBytesInFlight)
    : juce::Thread ("Payload read-ahead"),
      archive (a),
      order (readInPlace (a, std::move (entryOrder))),
      bound (maxBytesInFlight),
      // At least four pieces fit in the bound, so that the thread is never held up by one.
      pieceSize (juce::jlimit ((size_t) 1, largestPiece, maxBytesInFlight / 4))
{
    if (bound == 0 || order.empty())
        stopping = true;
    else
        startThread();
}

PayloadReadAhead::~PayloadReadAhead()
{
    stop();
}

void PayloadReadAhead::stop()
{
    {
        const juce::ScopedLock sl (lock);
        stopping = true;
        queue.clear();
        frontTaken = 0;
        bytesInFlight = 0;
    }

    workerWake.signal();
    readerWake.signal();

    // Never killed: the thread only inflates one piece between its looks at the flag.
    stopThread (-1);

    // The thread's last act was to let go of the lock: taking it here orders all it did before
    // what follows, which the polling join alone does not show to a race checker.
    const juce::ScopedLock sl (lock);
}

size_t PayloadReadAhead::getPeakBytesInFlight() const
{
    const juce::ScopedLock sl (lock);
    return peakBytesInFlight;
}

//==============================================================================
void PayloadReadAhead::run()
{
    for (;;)
    {
        int slot = 0;

        {
            const juce::ScopedLock sl (lock);

            if (stopping || workerSlot >= (int) order.size())
                return;

            slot = workerSlot;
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
        // Room for one more piece is counted before its memory is taken.
        for (;;)
        {
            {
                const juce::ScopedLock sl (lock);

                if (stopping || workerSlot != slot)
                    return;

                if (bytesInFlight + pieceSize <= bound)
                {
                    bytesInFlight += pieceSize;
                    peakBytesInFlight = juce::jmax (peakBytesInFlight, bytesInFlight);
                    break;
                }
            }

            workerWake.wait (-1);
        }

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

bool PayloadReadAhead::push (Piece&& piece, bool counted)
{
    {
        const juce::ScopedLock sl (lock);

        if (stopping)
            return false;

        // What the piece holds is counted from now on, instead of the room it was given.
        if (counted)
            bytesInFlight -= pieceSize - piece.size;

        if (workerSlot != piece.slot)
        {
            bytesInFlight -= piece.size;
            return false;
        }

        if (piece.kind == Piece::Kind::ended
             || (piece.kind == Piece::Kind::opened && piece.openResult != PayloadArchive::ReadResult::ok))
            workerSlot = piece.slot + 1;

        queue.push_back (std::move (piece));
    }

    readerWake.signal();
    return true;
}

void PayloadReadAhead::dropFront()
{
    bytesInFlight -= queue.front().size;
    queue.pop_front();
    frontTaken = 0;
    workerWake.signal();
}

void PayloadReadAhead::dropBefore (int slot)
{
    while (! queue.empty() && queue.front().slot < slot)
        dropFront();
}

//==============================================================================
int PayloadReadAhead::claim (int index, PayloadArchive::ReadResult& openResult)
{
    int slot = -1;

    {
        const juce::ScopedLock sl (lock);

        if (stopping || claimed || readerSlot >= (int) order.size())
            return -1;

        const auto found = std::find (order.begin() + readerSlot, order.end(), index);

        if (found == order.end())
            return -1;

        // Further on in the order: what lies before it will not be asked for any more.
        slot = (int) (found - order.begin());
        dropBefore (slot);
        workerSlot = juce::jmax (workerSlot, slot);
        readerSlot = slot + 1;
        claimed = true;
    }

    workerWake.signal();

    for (;;)
    {
        {
            const juce::ScopedLock sl (lock);

            if (stopping)
            {
                claimed = false;
                return -1;
            }

            if (! queue.empty())
            {
                const auto& front = queue.front();

                // Nothing else can be at the front now; should it be, the entry is read directly.
                if (front.slot != slot || front.kind != Piece::Kind::opened)
                {
                    jassertfalse;
                    claimed = false;
                    return -1;
                }

                openResult = front.openResult;
                dropFront();
                return slot;
            }
        }

        readerWake.wait (-1);
    }
}

int PayloadReadAhead::take (int slot, void* dest, int maxBytes)
{
    for (;;)
    {
        {
            const juce::ScopedLock sl (lock);

            if (stopping)
                return -1;

            if (! queue.empty())
            {
                auto& front = queue.front();

                if (front.slot != slot || front.kind == Piece::Kind::opened)
                    return -1;

                if (front.kind == Piece::Kind::ended)
                {
                    const auto result = front.endResult;
                    dropFront();
                    return result;
                }

                const auto n = juce::jmin ((size_t) maxBytes, front.size - frontTaken);
                std::memcpy (dest, front.data + frontTaken, n);
                frontTaken += n;

                if (frontTaken == front.size)
                    dropFront();

                return (int) n;
            }
        }

        readerWake.wait (-1);
    }
}

void PayloadReadAhead::release (int slot)
{
    {
        const juce::ScopedLock sl (lock);
        claimed = false;

        // An entry left before its end (its write failed) is not read on: a retry reads it directly.
        dropBefore (slot + 1);

        if (workerSlot == slot)
            workerSlot = slot + 1;
    }

    workerWake.signal();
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
