#include "engine/StagingJournal.h"
#include "engine/Staging.h"
#include "platform/FileSystem.h"
#include "platform/FolderTrust.h"
#include "settings/PluginSetupProperties.h"
#include <utility>


namespace
{
    const juce::String header ("PluginSetup staging journal 2");

    /** The first version's records have no birth time: read, as records that do not name one. */
    const juce::String firstHeader ("PluginSetup staging journal 1");
    const juce::String unknown ("-");

    /** A journal larger than this is no journal of ours: it holds a few entries per row. */
    constexpr juce::int64 maxJournalBytes = 1024 * 1024;

    /** Paths go on one line each: the three characters that could break one are escaped. */
    juce::String escape (const juce::String& path)
    {
        return path.replace ("%", "%25").replace ("\n", "%0A").replace ("\r", "%0D");
    }

    std::optional<juce::String> unescape (const juce::String& text)
    {
        juce::String out;

        for (int i = 0; i < text.length(); ++i)
        {
            const auto c = text[i];

            if (c != '%')
            {
                out << juce::String::charToString (c);
                continue;
            }

            const auto code = text.substring (i + 1, i + 3);

            if (code == "25")       out << "%";
            else if (code == "0A")  out << "\n";
            else if (code == "0D")  out << "\r";
            else                    return {};

            i += 2;
        }

        return out;
    }

    std::optional<juce::uint64> hexNumber (const juce::String& text)
    {
        if (text.isEmpty() || text.length() > 16 || ! text.containsOnly ("0123456789abcdef"))
            return {};

        return (juce::uint64) text.getHexValue64();
    }

    juce::String problem;      // the last failed write's, until taken (message thread only)

    void say (const std::function<void (const juce::String&)>& log, const juce::String& line)
    {
        if (log)
            log (line);
    }
}

juce::File StagingJournal::getFile()
{
    return PluginSetupProperties::getSettingsFile().getParentDirectory().getChildFile ("Staging.journal");
}

juce::String StagingJournal::format (const std::vector<Record>& records)
{
    juce::String text (header + "\n");

    for (const auto& r : records)
    {
        // "<volume> <file> <made> <path>", the identity "- - -" until the entry is made.
        if (r.identity.known)
            text << juce::String::toHexString ((juce::int64) r.identity.volume) << " "
                 << juce::String::toHexString ((juce::int64) r.identity.file) << " "
                 << juce::String::toHexString ((juce::int64) r.identity.made);
        else
            text << unknown << " " << unknown << " " << unknown;

        text << " " << escape (r.entry.getFullPathName()) << "\n";
    }

    return text;
}

std::optional<std::vector<StagingJournal::Record>> StagingJournal::parse (const juce::MemoryBlock& data)
{
    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data.getData()), (int) data.getSize()))
        return {};

    const auto text = data.toString();

    if (! text.endsWithChar ('\n'))
        return {};

    const auto lines = juce::StringArray::fromTokens (text.dropLastCharacters (1), "\n", {});

    if (lines.isEmpty() || (lines[0] != header && lines[0] != firstHeader))
        return {};

    const auto fields = lines[0] == header ? 3 : 2;
    std::vector<Record> records;

    for (int i = 1; i < lines.size(); ++i)
    {
        juce::StringArray identity;
        auto rest = lines[i];

        for (int f = 0; f < fields; ++f)
        {
            identity.add (rest.upToFirstOccurrenceOf (" ", false, false));
            rest = rest.fromFirstOccurrenceOf (" ", false, false);
        }

        if (fields == 2)
            identity.add ("0");

        const auto& volumeText = identity.getReference (0);
        const auto& fileText = identity.getReference (1);
        const auto path = unescape (rest);

        // Only a staging name, by a full path, can be one of ours.
        if (! path || ! juce::File::isAbsolutePath (*path) || ! Staging::isStagingName (juce::File (*path).getFileName()))
            return {};

        Record r;
        r.entry = juce::File (*path);

        if (fields == 3 ? identity != juce::StringArray (unknown, unknown, unknown)
                        : (volumeText != unknown || fileText != unknown))
        {
            const auto volume = hexNumber (volumeText);
            const auto file = hexNumber (fileText);
            const auto made = hexNumber (identity[2]);

            if (! volume || ! file || ! made)
                return {};

            r.identity = { *volume, *file, *made, true };
        }

        records.push_back (r);
    }

    return records;
}

namespace
{
    /** The journal's records; nothing, with why set, when what is at its name is no journal of
        ours as it stands (why stays empty when nothing is there). */
    std::optional<std::vector<StagingJournal::Record>> load (const juce::File& file, juce::String& why)
    {
        if (const auto untrusted = findUntrustedEntry (file); untrusted.found())
            why = untrusted.isLink ? "it lies behind a link" : "other users can change it";
        else if (! file.exists())
            return std::vector<StagingJournal::Record>();
        else if (! file.existsAsFile() || file.getSize() > maxJournalBytes)
            why = "it is not a journal";
        else
        {
            juce::MemoryBlock data;

            if (! file.loadFileAsData (data))
                why = "it cannot be read";
            else if (auto records = StagingJournal::parse (data))
                return records;
            else
                why = "it is malformed";
        }

        return {};
    }
}

std::vector<StagingJournal::Record> StagingJournal::read (const std::function<void (const juce::String&)>& log)
{
    const auto file = getFile();
    juce::String why;

    if (auto records = load (file, why))
        return *records;

    // Nothing it says is acted on: every staging entry is then left where it is.
    say (log, "Staging journal not used, " + why + ": " + file.getFullPathName());
    return {};
}

bool StagingJournal::keepUnusable (const std::function<void (const juce::String&)>& log)
{
    const auto file = getFile();
    const auto folder = file.getParentDirectory();
    juce::String why;

    if (! (file.exists() || file.isSymbolicLink()) || load (file, why))
        return true;

    // In a folder others can change, nothing there is the installer's to move.
    if (findUntrustedEntry (folder).found())
        return false;

    const auto kept = folder.getNonexistentChildFile ("Staging.journal.unused", {}, false);

    if (! FileSystem::getCurrent().move (file, kept, folder))
        return false;

    say (log, "Staging journal not used (" + why + "), kept as: " + kept.getFullPathName());
    return true;
}

bool StagingJournal::write (const std::vector<Record>& records, const std::function<void (const juce::String&)>& log)
{
    auto& fs = FileSystem::getCurrent();
    const auto file = getFile();
    const auto folder = file.getParentDirectory();
    const auto failed = [&] (const juce::String& why)
    {
        problem = "Could not write the staging journal (" + why + "): " + file.getFullPathName();
        say (log, problem);
        return false;
    };

    // Judged before anything is made in it, and again once the folder is there.
    for (const bool made : { false, true })
    {
        if (const auto untrusted = findUntrustedEntry (folder); untrusted.found())
            return failed (untrusted.isLink ? "the folder lies behind a link" : "other users can change the folder");

        if (! made && ! folder.isDirectory() && fs.createPrivateDirectory (folder).failed())
            return failed ("no folder");
    }

    if (! keepUnusable (log))
        return failed ("a journal that is not used is in the way");

    // Its own temporary name: in this folder only the administrators can have made anything, so
    // one left by a run cut short is this installer's.
    const auto temp = folder.getChildFile ("Staging.journal.new");

    if ((temp.exists() || temp.isSymbolicLink()) && ! fs.deleteFile (temp, folder))
        return failed ("the temporary file stays");

    const auto text = format (records);

    // Flushed by the write, and the folder after the rename: on the disk before the entries it names.
    if (const auto why = Staging::replaceInOneStep (temp, file, [&] { return fs.writeFile (temp, text.toRawUTF8(), text.getNumBytesAsUTF8()); });
        why.isNotEmpty())
        return failed (why);

    return true;
}

juce::String StagingJournal::takeProblem()
{
    return std::exchange (problem, {});
}
