#pragma once

#include "engine/TargetWork.h"
#include "payload/PayloadReadAhead.h"

class PayloadArchive;
class PluginSetupProperties;

/** The walk for files that a removal deletes or counts. The installer's own shows the search
    window and can be cancelled there; DirectFileSearch walks without any window. */
class FileSearch
{
public:
    virtual ~FileSearch() = default;

    /** Appends every file (not folder) below folder, at any depth, whose name matches one of the
        ";"-separated wildcards of pattern without regard to case; returns how many it appended.
        Sets cancelled when the walk was cut short, so that its count is never taken as whole. */
    virtual int findFiles (juce::Array<juce::File>& results, const juce::File& folder,
                           const juce::String& pattern, bool& cancelled) = 0;
};

/** The same walk on the calling thread, never cancelled. */
class DirectFileSearch : public FileSearch
{
public:
    int findFiles (juce::Array<juce::File>&, const juce::File&, const juce::String&, bool&) override;
};

/** What the engine's steps work with besides the target: the payload (and what of it is read
    ahead), the settings store, the setup log and the file walk. Message boxes go through
    Dialogs, disk changes through FileSystem. */
struct EngineContext
{
    const PayloadArchive& archive;
    PluginSetupProperties& properties;
    std::function<void (const juce::String&)> log;
    FileSearch& search;

    /** The most inflated bytes an install pass holds ahead of its writes; 0 reads nothing ahead. */
    size_t readAheadBound = PayloadReadAhead::defaultBound;

    /** Set by the install pass while it runs: where its steps read the entries they write. */
    PayloadReadAhead* readAhead = nullptr;
};
