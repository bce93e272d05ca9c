#pragma once

#include <juce_core/juce_core.h>

/** Writes ZIP archives with libzip: folder, file and symbolic-link entries, in the order they
    are added, with fixed timestamps so that the same input always gives the same bytes. */
class ZipBuilder
{
public:
    enum class Compression { deflate, store };

    ZipBuilder();
    ~ZipBuilder();
    ZipBuilder (const ZipBuilder&) = default;
    ZipBuilder (ZipBuilder&&) = default;
    ZipBuilder& operator= (const ZipBuilder&) = default;
    ZipBuilder& operator= (ZipBuilder&&) = default;

    /** A folder entry; a trailing "/" is added if the name lacks one. */
    void addFolder (const juce::String& name);

    void addFile (const juce::String& name, const juce::MemoryBlock& data,
                  Compression compression = Compression::deflate);
    void addFile (const juce::String& name, const juce::String& text,
                  Compression compression = Compression::deflate);

    /** An entry marked as a symbolic link (Unix mode 0xA in the external attributes),
        whose data is the link's target text. */
    void addSymbolicLink (const juce::String& name, const juce::String& target);

    /** A file or link entry whose data is entry index of the ZIP file source, copied as it is
        compressed there when that is the compression asked for: nothing is inflated, and a
        deflated entry is not deflated again. Its name, attributes and time are this builder's. */
    void addEntryCopiedFrom (const juce::String& name, const juce::File& source, juce::int64 index,
                             bool isLink, Compression compression);

    /** Writes the archive; false with a message on failure. Calls progress (0..1) while it
        compresses, if given. */
    bool writeTo (const juce::File& zipFile, juce::String& error,
                  std::function<void (double)> progress = {}) const;

    /** The archive's bytes (written through a temporary file). */
    juce::MemoryBlock toMemory() const;

    int getNumEntries() const noexcept { return entries.size(); }

private:
    struct Entry
    {
        juce::String name;
        juce::MemoryBlock data;
        enum class Kind { folder, file, link } kind;
        Compression compression;
        juce::File source {};               // the archive the data is copied from; none: data
        juce::int64 sourceIndex = -1;
    };

    juce::Array<Entry> entries;
};

/** Zips a product folder: every folder as its own entry ahead of its contents, names sorted,
    symbolic links as link entries. Calls progress (0..1) while it works, if given. */
bool zipProductFolder (const juce::File& folder, const juce::File& zipFile, juce::String& error,
                       std::function<void (double)> progress = {});

/** Writes the assembler source that embeds zipFile as pieces of pieceSize bytes (the last one
    holds the remainder), with the table the installer reads them through. */
bool writePayloadAssembly (const juce::File& zipFile, const juce::File& assemblyFile,
                           size_t pieceSize, juce::String& error);

/** Offsets and lengths of the pieces for a payload of totalSize bytes. */
juce::Array<juce::Range<juce::int64>> splitIntoPieces (juce::int64 totalSize, juce::int64 pieceSize);
