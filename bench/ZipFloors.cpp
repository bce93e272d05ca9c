/*
 * Measures the least time an archive's contents could take to install, as separate floors for
 * inflating and for writing. runFloors reads the central directory from an archive held in memory,
 * inflates its entries on one thread, then again on as many threads as there are usable cores. It
 * then inflates the files into memory untimed and times writing them twice, flushing file by file
 * and then as a batch. The entry list must outlive the steps, since the groups handed to threads
 * point into it. A size mismatch or failed write ends in exit code 1 without a result line.
 */
#include "ZipFloors.h"

#include <zlib.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace BenchZip
{
    // Finds the end record by walking backwards, then follows the records from the offset it
    // names. Needs at least 22 bytes, the end record's fixed size, or the first subtraction wraps;
    // runFloors checks this beforehand.
    std::vector<CentralEntry> readCentralDirectory (const juce::uint8* data, size_t size)
    {
        std::vector<CentralEntry> entries;
        size_t end = size - 22;

        // Without an archive comment the first probe, 22 bytes from the end, already matches; a
        // trailing comment pushes the record further forward.
        while (end > 0 && juce::ByteOrder::littleEndianInt (data + end) != 0x06054b50)
            --end;

        const auto count = juce::ByteOrder::littleEndianShort (data + end + 10);
        size_t pos = juce::ByteOrder::littleEndianInt (data + end + 16);

        for (int i = 0; i < count; ++i)
        {
            const auto* r = data + pos;
            const auto nameLength = juce::ByteOrder::littleEndianShort (r + 28);
            const auto attributes = juce::ByteOrder::littleEndianInt (r + 38);

            // The top four bits of the external attributes are the file type of a Unix mode, and
            // 0xA marks a symbolic link: mode 0xA1FF is stored as 0xA1FF0000, which shifted by 28
            // gives 0xA.
            entries.push_back ({ juce::String::fromUTF8 ((const char*) r + 46, nameLength),
                                 juce::ByteOrder::littleEndianShort (r + 10),
                                 (juce::int64) juce::ByteOrder::littleEndianInt (r + 20),
                                 (juce::int64) juce::ByteOrder::littleEndianInt (r + 24),
                                 (juce::int64) juce::ByteOrder::littleEndianInt (r + 42),
                                 (attributes >> 28) == 0xA });

            // A record is 46 fixed bytes plus name, extra field and comment, so an 8-byte name
            // with neither of the others moves on by 54.
            pos += 46 + nameLength + (size_t) juce::ByteOrder::littleEndianShort (r + 30) + (size_t) juce::ByteOrder::littleEndianShort (r + 32);
        }

        return entries;
    }

    // Returns the number of bytes the entry yields, which callers compare with the record's size
    // to detect damage. The buffer is refilled from its start on each pass, so it holds the whole
    // entry afterwards only if it is at least that large.
    juce::int64 inflateEntry (const juce::uint8* zip, const CentralEntry& e, unsigned char* buffer, size_t bufferSize)
    {
        const auto* local = zip + e.localHeader;
        // The lengths come from the local header because its extra field may differ from the
        // central record's. With an 8-byte name and 28 extra bytes the data starts at 30 + 8 + 28
        // = 66.
        const auto* start = local + 30 + juce::ByteOrder::littleEndianShort (local + 26) + juce::ByteOrder::littleEndianShort (local + 28);

        if (e.method == 0)
        {
            // A stored entry larger than the buffer is not copied at all; its size is still
            // returned.
            if ((size_t) e.compressedSize <= bufferSize)
                std::memcpy (buffer, start, (size_t) e.compressedSize);

            return e.compressedSize;
        }

        z_stream z {};
        // Negative window bits select raw deflate, as zip entries carry no zlib header or
        // checksum.
        inflateInit2 (&z, -MAX_WBITS);
        z.next_in = const_cast<Bytef*> (start);
        z.avail_in = (uInt) e.compressedSize;
        juce::int64 total = 0;

        for (;;)
        {
            z.next_out = buffer;
            z.avail_out = (uInt) bufferSize;
            const auto status = inflate (&z, Z_NO_FLUSH);
            total += (juce::int64) (bufferSize - z.avail_out);

            // Both the stream's end and an error leave the loop; an error that cuts the output
            // short shows only in the total.
            if (status != Z_OK)
                break;
        }

        inflateEnd (&z);
        return total;
    }

    namespace
    {
        double now()
        {
            return juce::Time::getMillisecondCounterHiRes() / 1000.0;
        }

        /** The CPU seconds of every thread of this process so far. */
        double cpuSeconds()
        {
            timespec t {};
            ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
            return (double) t.tv_sec + (double) t.tv_nsec / 1e9;
        }

        /** As many threads as nproc counts: the cores this process may run on. */
        int coreCount()
        {
            cpu_set_t set;
            CPU_ZERO (&set);

            // Fails when the kernel's mask does not fit the set; the fallback may report 0, hence
            // the minimum of one.
            if (sched_getaffinity (0, sizeof (set), &set) == 0)
                return juce::jmax (1, CPU_COUNT (&set));

            return juce::jmax (1, (int) std::thread::hardware_concurrency());
        }

        /** The entries split into groups of about equal uncompressed bytes: the largest first, each
            into the group that holds the fewest bytes so far. */
        std::vector<std::vector<const CentralEntry*>> splitBySize (const std::vector<CentralEntry>& entries, int groups)
        {
            std::vector<const CentralEntry*> bySize;

            for (auto& e : entries)
                bySize.push_back (&e);

            // Being stable, the sort keeps equal sizes in archive order, so the same archive is
            // split alike on every run.
            std::stable_sort (bySize.begin(), bySize.end(), [] (auto* a, auto* b) { return a->uncompressedSize > b->uncompressedSize; });

            std::vector<std::vector<const CentralEntry*>> split ((size_t) groups);
            std::vector<juce::int64> load ((size_t) groups, 0);

            for (auto* e : bySize)
            {
                // Sizes 9, 7, 5 and 4 in two groups: 9 goes to the first, 7 and 5 to the second
                // (12), and 4 to the first (13). With fewer entries than groups, some groups stay
                // empty.
                const auto least = (size_t) std::distance (load.begin(), std::min_element (load.begin(), load.end()));
                split[least].push_back (e);
                load[least] += e->uncompressedSize;
            }

            return split;
        }

        constexpr size_t discardSize = 256 * 1024;

        /** Inflates the entries into a buffer that is thrown away; false when one inflates to a
            size other than its record's. */
        bool inflateAndDiscard (const juce::uint8* zip, const std::vector<const CentralEntry*>& entries)
        {
            std::vector<unsigned char> buffer (discardSize);
            bool sizesMatch = true;

            for (auto* e : entries)
                sizesMatch = inflateEntry (zip, *e, buffer.data(), buffer.size()) == e->uncompressedSize && sizesMatch;

            return sizesMatch;
        }

        struct FileBytes
        {
            juce::String name;
            std::vector<unsigned char> bytes;
        };

        bool writeAll (int fd, const std::vector<unsigned char>& bytes)
        {
            size_t done = 0;

            while (done < bytes.size())
            {
                // A write may accept only part of the bytes, so the loop continues from where the
                // last one stopped.
                const auto n = ::write (fd, bytes.data() + done, bytes.size() - done);

                if (n <= 0)
                    return false;

                done += (size_t) n;
            }

            return true;
        }

        int openNew (const juce::File& file)
        {
            // O_EXCL makes an existing file an error, so two entries with the same name fail the
            // run instead of overwriting each other.
            return ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        }

        /** Writes every file below root, flushing each as it is written or, in a batch, after the
            last one; the seconds it took, or a negative number when something failed. */
        double timeWriting (const juce::File& root, const juce::StringArray& folders, const std::vector<FileBytes>& files, bool batch)
        {
            // Nothing of an earlier step waits to be written back while this is timed.
            ::sync();
            const auto t0 = now();
            bool ok = root.createDirectory().wasOk();

            for (auto& f : folders)
                ok = ok && root.getChildFile (f).createDirectory().wasOk();

            std::vector<int> unflushed;

            for (auto& f : files)
            {
                const int fd = openNew (root.getChildFile (f.name));
                ok = ok && fd >= 0 && writeAll (fd, f.bytes);

                if (fd < 0)
                    continue;

                if (batch)
                {
                    ::sync_file_range (fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                    // Writeback has been started but not waited for, so the later flushes overlap
                    // with it. Every descriptor stays open until then, which counts against the
                    // process's limit on open files.
                    unflushed.push_back (fd);
                }
                else
                {
                    ok = ::fsync (fd) == 0 && ok;
                    ok = ::close (fd) == 0 && ok;
                }
            }

            for (const int fd : unflushed)
            {
                // The flush and the close come before ok in their expressions, so they still run
                // after an earlier failure and no descriptor leaks.
                ok = ::fsync (fd) == 0 && ok;
                ok = ::close (fd) == 0 && ok;
            }

            // Taken before the deletion, which is not part of the time. Removing root also lets
            // the next call create the same names again.
            const auto seconds = now() - t0;
            root.deleteRecursively();
            return ok ? seconds : -1.0;
        }
    }

    int runFloors (const juce::File& zip, const juce::File& folder)
    {
        // The whole archive in memory first, so that no page of it is faulted in while timed.
        juce::MemoryBlock archive;

        // An existing folder is refused because timeWriting deletes the folder it is given, with
        // everything in it.
        if (! zip.loadFileAsData (archive) || archive.getSize() < 22 || folder.exists())
        {
            std::fprintf (stderr, "floors: cannot read %s, or %s exists\n", zip.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8());
            return 1;
        }

        const auto* data = static_cast<const juce::uint8*> (archive.getData());
        const auto entries = readCentralDirectory (data, archive.getSize());
        std::vector<const CentralEntry*> all;

        for (auto& e : entries)
            all.push_back (&e);

        // 1. Inflating alone, on one thread.
        auto t0 = now();
        bool sizesMatch = inflateAndDiscard (data, all);
        const auto inflateOne = now() - t0;

        // 2. Inflating alone, on every core.
        const auto threads = coreCount();
        const auto split = splitBySize (entries, threads);
        // One char per thread, not bool: vector<bool> packs its elements into shared words, and
        // threads setting neighbours would race.
        std::vector<char> matched ((size_t) threads, 0);
        std::vector<std::thread> workers;

        // Its CPU seconds too: on a machine shared with other work the threads may not have had
        // a core each, which only they show.
        const auto cpu0 = cpuSeconds();
        t0 = now();

        // Starting the threads falls within the measured time, as does joining them.
        for (size_t i = 0; i < split.size(); ++i)
            workers.emplace_back ([&, i] { matched[i] = inflateAndDiscard (data, split[i]) ? 1 : 0; });

        for (auto& w : workers)
            w.join();

        const auto inflateAll = now() - t0;
        const auto inflateAllCpu = cpuSeconds() - cpu0;

        for (auto m : matched)
            sizesMatch = sizesMatch && m != 0;

        // 3. Writing and flushing alone: every file's bytes inflated beforehand, untimed.
        juce::StringArray folders;
        std::vector<FileBytes> files;
        juce::int64 bytes = 0;

        for (auto& e : entries)
        {
            const auto name = e.name.trimCharactersAtEnd ("/");

            if (e.isFolder())
            {
                folders.add (name);
                continue;
            }

            // Adds the parent of a file whose folder may have no entry of its own:
            // "Contents/x64/a.dll" gives "Contents/x64".
            if (name.containsChar ('/'))
                folders.addIfNotAlreadyThere (name.upToLastOccurrenceOf ("/", false, false));

            // Sized to the entry exactly, so the whole content remains in the buffer, stored
            // entries included. All files are held uncompressed at once, beside the archive.
            FileBytes f { name, std::vector<unsigned char> ((size_t) e.uncompressedSize) };
            sizesMatch = inflateEntry (data, e, f.bytes.data(), f.bytes.size()) == e.uncompressedSize && sizesMatch;
            bytes += e.uncompressedSize;
            files.push_back (std::move (f));
        }

        const auto writeEach = timeWriting (folder, folders, files, false);
        const auto writeBatch = timeWriting (folder, folders, files, true);

        if (! sizesMatch || writeEach < 0 || writeBatch < 0)
        {
            std::fprintf (stderr, "floors: %s\n", sizesMatch ? "a write failed" : "an entry inflated to a size other than its record's");
            return 1;
        }

        std::printf ("floors inflate_one=%.4f inflate_all=%.4f inflate_all_cpu=%.4f inflate_threads=%d write_each=%.4f write_batch=%.4f "
                     "floor_files=%d floor_bytes=%lld\n",
                     inflateOne, inflateAll, inflateAllCpu, threads, writeEach, writeBatch, (int) files.size(), (long long) bytes);
        return 0;
    }
}
