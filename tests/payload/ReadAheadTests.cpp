/*
 * Exercises PayloadReadAhead, whose threads inflate entries in a given order into a queue of
 * bounded size, and its Reader, which takes an entry from that queue or reads it directly. Each
 * test assembles the sample archive in an Opened, starts a read-ahead over its indices and drains
 * readers through readToEnd, comparing the outcome with a plain EntryReader. Whatever the order,
 * damage or stop, the bytes must be those of a direct read, or the reader must fail. All tests run
 * with one thread and with three.
 */
#include <gtest/gtest.h>

#include "payload/PayloadReadAhead.h"
#include "support/TestArchive.h"

namespace
{
    using ReadResult = PayloadArchive::ReadResult;

    // The entries differ in what they ask of the queue: a stored one, one that shrinks strongly
    // from 680000 bytes, an empty one, one larger than the default test bounds with an odd length,
    // and a tiny one at the end.
    ZipBuilder sample()
    {
        ZipBuilder zip;
        zip.addFile ("a.bin", randomBytes (300 * 1024, 1), ZipBuilder::Compression::store);
        zip.addFile ("b.txt", juce::String::repeatedString ("impulse response ", 40000));     // compresses well
        zip.addFile ("c.bin", juce::MemoryBlock());
        zip.addFile ("d.bin", randomBytes (2 * 1024 * 1024 + 17, 2));
        zip.addFile ("e.txt", juce::String ("small"));
        return zip;
    }

    // The order is that of the archive and also the one in which the read-ahead is told to work.
    const char* const names[] = { "a.bin", "b.txt", "c.bin", "d.bin", "e.txt" };

    /** What reading an entry to its end gave: the bytes, and the read that ended it (0 whole, -1 damaged). */
    struct Read
    {
        juce::MemoryBlock data;
        // Starts at 1, which no finished read gives, so a result that was not filled in cannot
        // pass for whole or damaged.
        int end = 1;
    };

    // A template because the queue's Reader and the archive's EntryReader share no type here, but
    // both offer the same read().
    template <typename AnyReader>
    Read readToEnd (AnyReader& reader, int pieceSize)
    {
        Read result;
        juce::HeapBlock<char> buffer ((size_t) pieceSize);
        juce::MemoryOutputStream data;      // grows by doubling, for entries read in tiny pieces

        for (;;)
        {
            const auto n = reader.read (buffer, pieceSize);

            if (n <= 0)
            {
                // Zero or less ends the loop, and what was read before a failure is kept, so that
                // damaged entries can be compared as well.
                result.end = n;
                result.data = data.getMemoryBlock();
                // Once ended, an entry stays so.
                EXPECT_EQ (reader.read (buffer, pieceSize), n);
                return result;
            }

            data.write (buffer, (size_t) n);
        }
    }

    // The yardstick for the other tests: it goes past the queue and its threads entirely.
    Read readDirectly (const PayloadArchive& archive, int index)
    {
        PayloadArchive::EntryReader reader (archive, index);
        return readToEnd (reader, 65536);
    }

    struct Opened
    {
        // The payload is declared before the archive, so it is built first and destroyed last; the
        // archive may read straight from its bytes.
        explicit Opened (juce::MemoryBlock bytes) : payload (std::move (bytes))
        {
            archive.assemble (payload.pieces());

            for (auto* name : names)
                indices.push_back (archive.indexOfEntry (name));
        }

        int indexOf (const char* name) const    { return archive.indexOfEntry (name); }

        TestPayload payload;
        PayloadArchive archive;
        std::vector<int> indices;       // of names, in their order
    };

    /** Polls until done() or about five seconds have passed. */
    template <typename Done>
    bool eventually (Done&& done)
    {
        // 500 rounds of 10 ms. The condition is asked once more after the loop, so one that came
        // true during the last sleep still counts.
        for (int i = 0; i < 500 && ! done(); ++i)
            juce::Thread::sleep (10);

        return done();
    }

    /** The number of threads inflating ahead. */
    class ReadAhead : public ::testing::TestWithParam<int> {};
}

// One thread, and more threads than cores: the entries still come in order, whole and checked.
INSTANTIATE_TEST_SUITE_P (Threads, ReadAhead, ::testing::Values (1, 3),
                          [] (const auto& param) { return std::to_string (param.param); });

TEST_P (ReadAhead, EntriesReadInOrderComeWholeFromTheQueue)
{
    Opened open (sample().toMemory());

    // A bound far below the entries' sizes makes the threads on later entries wait for room
    // while the one read next must still get on.
    for (const auto bound : { PayloadReadAhead::defaultBound, (size_t) 64 * 1024 })
    {
        // One size below the bounds, one above the smaller bound and one that is no power of two,
        // so reads end at varying places within the queue's pieces.
        for (const auto pieceSize : { 4096, 1 << 20, 7777 })
        {
            // Every combination needs a new read-ahead, since an entry comes out of the queue just
            // once.
            PayloadReadAhead ahead (open.archive, open.indices, bound, GetParam());

            for (auto index : open.indices)
            {
                // The reader lives for one pass, so it is gone before the next entry is asked for.
                PayloadReadAhead::Reader reader (&ahead, open.archive, index);
                EXPECT_TRUE (reader.isReadAhead());
                ASSERT_EQ (reader.getOpenResult(), ReadResult::ok);

                const auto read = readToEnd (reader, pieceSize);
                EXPECT_EQ (read.end, 0) << index;
                EXPECT_TRUE (read.data == readDirectly (open.archive, index).data) << index << " in pieces of " << pieceSize;
            }

            EXPECT_LE (ahead.getPeakBytesInFlight(), bound);
        }
    }
}

TEST_P (ReadAhead, EntriesAskedForOutOfOrderAreReadWhole)
{
    Opened open (sample().toMemory());

    // partly means that 1000 bytes are read and the reader is then dropped; fromQueue is whether
    // the queue is expected to serve the entry.
    struct Ask { const char* name; bool partly; bool fromQueue; };
    struct Case { const char* what; std::vector<Ask> asks; };

    // The queue moves forward only. Asking for d.bin gives up a.bin and b.txt, which are then read
    // directly, while e.txt is still ahead. A second request for an entry is direct too, whether
    // the first was finished or not, and the entry after it comes from the queue again.
    const Case cases[] = {
        { "skipping ahead", { { "d.bin", false, true }, { "a.bin", false, false }, { "b.txt", false, false },
                              { "e.txt", false, true } } },
        { "a retry after a full read", { { "a.bin", false, true }, { "a.bin", false, false }, { "b.txt", false, true } } },
        { "a retry after a failed write", { { "d.bin", true, true }, { "d.bin", false, false }, { "e.txt", false, true } } },
        { "an entry not in the order", { { "missing", false, false }, { "a.bin", false, true } } },
        { "the same entry twice in a row", { { "b.txt", true, true }, { "b.txt", true, false }, { "c.bin", false, true } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PayloadReadAhead ahead (open.archive, open.indices, PayloadReadAhead::defaultBound, GetParam());

        for (const auto& ask : c.asks)
        {
            SCOPED_TRACE (ask.name);
            const auto index = open.indexOf (ask.name);
            PayloadReadAhead::Reader reader (&ahead, open.archive, index);
            EXPECT_EQ (reader.isReadAhead(), ask.fromQueue);

            // "missing" has no index. Its reader reports that it cannot open, and the queue keeps
            // its place, as the next request shows.
            if (index < 0)
            {
                EXPECT_EQ (reader.getOpenResult(), ReadResult::cannotOpen);
                continue;
            }

            if (ask.partly)
            {
                char buffer[1000];
                EXPECT_EQ (reader.read (buffer, (int) sizeof (buffer)), (int) sizeof (buffer));
                // Leaves the loop's body, and so destroys the reader, in the middle of the entry.
                continue;
            }

            const auto read = readToEnd (reader, 100000);
            EXPECT_EQ (read.end, 0);
            EXPECT_TRUE (read.data == readDirectly (open.archive, index).data);
        }
    }
}

TEST_P (ReadAhead, DamagedEntryInTheQueueFailsAsADirectReadDoes)
{
    struct Case { const char* entry; int offset; };

    // The offsets count within the data as it is stored, and 300 * 1024 - 1 is the very last byte
    // of a.bin.
    for (auto c : { Case { "a.bin", 100 }, Case { "a.bin", 300 * 1024 - 1 }, Case { "b.txt", 40 }, Case { "d.bin", 1500000 } })
    {
        SCOPED_TRACE (juce::String (c.entry) + " +" + juce::String (c.offset));
        auto bytes = sample().toMemory();
        const auto start = findEntryData (bytes, c.entry);
        ASSERT_GE (start, 0);
        // An exclusive or with a value other than zero changes the byte whatever it was.
        static_cast<juce::uint8*> (bytes.getData())[start + c.offset] ^= 0x5a;

        Opened open (bytes);
        PayloadReadAhead ahead (open.archive, open.indices, PayloadReadAhead::defaultBound, GetParam());

        for (auto* name : names)
        {
            const auto index = open.indexOf (name);
            PayloadReadAhead::Reader reader (&ahead, open.archive, index);
            EXPECT_TRUE (reader.isReadAhead());
            // Opening succeeds even for the damaged entry; the damage comes to light while
            // reading.
            ASSERT_EQ (reader.getOpenResult(), ReadResult::ok);

            const auto read = readToEnd (reader, 65536);
            const auto direct = readDirectly (open.archive, index);
            // The entries before and after the damaged one must still come out whole, so a failure
            // does not stop the queue.
            EXPECT_EQ (read.end, std::strcmp (name, c.entry) == 0 ? -1 : 0) << name;
            EXPECT_EQ (read.end, direct.end) << name;
            EXPECT_TRUE (read.data == direct.data) << name;
        }
    }
}

TEST_P (ReadAhead, BytesInFlightNeverExceedTheBoundEvenForALargerEntry)
{
    Opened open (sample().toMemory());

    // Bounds far below the 2 MB entry, one of them not a multiple of anything.
    for (const size_t bound : { (size_t) 256 * 1024, (size_t) 1000003, (size_t) 64 })
    {
        SCOPED_TRACE ((int) bound);
        // A quarter of the bound, at least 1; for the bound of 64 that is 16. The wait below ends
        // once the peak is so high that another such piece would no longer fit.
        const auto piece = juce::jmax ((size_t) 1, bound / 4);
        PayloadReadAhead ahead (open.archive, { open.indexOf ("d.bin"), open.indexOf ("e.txt") }, bound, GetParam());
        PayloadReadAhead::Reader reader (&ahead, open.archive, open.indexOf ("d.bin"));
        ASSERT_TRUE (reader.isReadAhead());

        // Nothing is taken: the threads fill the queue up to the bound, and there they wait.
        EXPECT_TRUE (eventually ([&] { return ahead.getPeakBytesInFlight() + piece > bound; }));
        // Gives a thread that does not wait as it should the time to go over the bound.
        juce::Thread::sleep (50);
        EXPECT_LE (ahead.getPeakBytesInFlight(), bound);

        // The 2 MB entry passes through even the 64-byte bound, because each read makes room for
        // more.
        const auto read = readToEnd (reader, 4096);
        EXPECT_EQ (read.end, 0);
        EXPECT_TRUE (read.data == readDirectly (open.archive, open.indexOf ("d.bin")).data);
        EXPECT_LE (ahead.getPeakBytesInFlight(), bound);
    }
}

TEST_P (ReadAhead, StoppedInTheMiddleOfAnEntryItsReaderFails)
{
    Opened open (sample().toMemory());
    // The bound is smaller than the 300 KB of a.bin. Even with 4096 bytes taken, at most 266240 of
    // its 307200 bytes can have passed into the queue, so the stop falls inside the entry.
    PayloadReadAhead ahead (open.archive, open.indices, 256 * 1024, GetParam());

    {
        PayloadReadAhead::Reader reader (&ahead, open.archive, open.indexOf ("a.bin"));
        ASSERT_TRUE (reader.isReadAhead());
        char buffer[4096];
        EXPECT_EQ (reader.read (buffer, (int) sizeof (buffer)), (int) sizeof (buffer));

        ahead.stop();
        EXPECT_EQ (reader.read (buffer, (int) sizeof (buffer)), -1);
        // Asked twice, as the failure must last and not turn into an ordinary end.
        EXPECT_EQ (reader.read (buffer, (int) sizeof (buffer)), -1);
    }

    // After the stop every entry is read directly, whole.
    PayloadReadAhead::Reader reader (&ahead, open.archive, open.indexOf ("d.bin"));
    EXPECT_FALSE (reader.isReadAhead());
    const auto read = readToEnd (reader, 65536);
    EXPECT_EQ (read.end, 0);
    EXPECT_TRUE (read.data == readDirectly (open.archive, open.indexOf ("d.bin")).data);
}

TEST_P (ReadAhead, EndsWhileItsThreadWaitsOnAFullQueue)
{
    Opened open (sample().toMemory());
    // The counter is unsigned, so the difference taken at the end holds even if it wraps in
    // between.
    const auto started = juce::Time::getMillisecondCounter();

    {
        PayloadReadAhead ahead (open.archive, open.indices, 64 * 1024, GetParam());
        PayloadReadAhead::Reader reader (&ahead, open.archive, open.indexOf ("a.bin"));
        // Waits for the exact bound, so the queue is full and a.bin, larger than it, is not
        // finished. Leaving the block now must wake the waiting threads, or joining them would
        // hang.
        ASSERT_TRUE (eventually ([&] { return ahead.getPeakBytesInFlight() == 64 * 1024; }));
    }

    // The reader went first, then the read-ahead, with its threads stopped and joined.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);
}

TEST_P (ReadAhead, WithoutABoundEveryEntryIsReadDirectly)
{
    Opened open (sample().toMemory());
    // A bound of 0 turns the queue off. The readers still get the read-ahead and have to fall back
    // by themselves.
    PayloadReadAhead ahead (open.archive, open.indices, 0, GetParam());

    for (auto index : open.indices)
    {
        PayloadReadAhead::Reader reader (&ahead, open.archive, index);
        EXPECT_FALSE (reader.isReadAhead());
        EXPECT_EQ (readToEnd (reader, 65536).end, 0);
    }

    // Shows that the threads put nothing into the queue, not merely that the readers passed it by.
    EXPECT_EQ (ahead.getPeakBytesInFlight(), 0u);
}
