#pragma once

#include <juce_core/juce_core.h>
#include <map>
#include <optional>

/** The files that the installer put into a content library, each by its name relative to the
    library with its size and CRC-32, kept in the installer's own folder below the machine-wide
    application-data folder (one list per product and library folder). A file of the library's
    types is the installer's to delete or replace only when it is listed and unchanged: whatever
    else is there, a file the user put in or changed, is the user's and stays.

    A library installed before these lists existed has none: its files of the library's types go
    as they always did, once, and it gets a list from then on. A list that is there but cannot be
    trusted (malformed, a link, in or behind something that others can change) proves nothing:
    then no old file is taken for the installer's own.
*/
class InstalledFiles
{
public:
    /** Where a list came from. */
    enum class Source
    {
        none,       // no list was ever written for this library: every file of its types is ours
        listed,     // a trusted list: only its unchanged files are ours
        refused     // a list that cannot be trusted: no file is ours
    };

    struct Entry
    {
        juce::String name;          // relative to the library, "/"-separated
        juce::int64 size = 0;
        juce::uint32 crc = 0;
    };

    /** The list kept for the library item, or none / refused, each refusal logged with its reason. */
    static InstalledFiles readFor (const juce::File& item, const std::function<void (const juce::String&)>& log);

    /** Every plain file below folder (links are not entered nor listed), described as it is now:
        what a staged library is about to put in place. */
    static InstalledFiles describeFolder (const juce::File& folder);

    /** Where the list for the library item is kept. */
    static juce::File getListFile (const juce::File& item);

    Source getSource() const noexcept       { return source; }

    /** Empty when file, below item, is the installer's to delete or replace; otherwise why it is
        the user's, for the log. */
    juce::String whyKept (const juce::File& item, const juce::File& file) const;

    /** True when file, below item, is listed here with its size and CRC-32 as they are now. */
    bool holds (const juce::File& item, const juce::File& file) const;

    /** Adds file, below item, as it is now (a plain file only); false when it is not one. */
    bool addAsItIs (const juce::File& item, const juce::File& file);

    /** Copies the entry of file, below item, from other when it has one. */
    void addFrom (const InstalledFiles& other, const juce::File& item, const juce::File& file);

    /** Writes this as the list for item, in one step over the one before (a temporary file,
        flushed, renamed, the folder flushed). False, logged, when it could not be written, or
        the folder is one that others can change or that lies behind a link. */
    bool writeFor (const juce::File& item, const std::function<void (const juce::String&)>& log) const;

    /** Removes the list for item, as itself when it is a link; nothing in a folder others can change. */
    static bool removeFor (const juce::File& item, const std::function<void (const juce::String&)>& log);

    int size() const noexcept               { return (int) entries.size(); }

private:
    static juce::String keyOf (const juce::String& name);
    static juce::String relativeName (const juce::File& item, const juce::File& file);
    bool parse (const juce::MemoryBlock& data);

    Source source = Source::listed;
    std::map<juce::String, Entry> entries;      // by keyOf (name)
};
