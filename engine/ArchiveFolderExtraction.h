#pragma once

#include "payload/PayloadReadAhead.h"

/** Writes every archive entry under prefix (a folder name ending in "/") into folder, which the
    caller has created: folder entries become folders, link entries symbolic links, other
    entries files. Returns the first failure; what was written before it stays.

    The messages name paths below shownAs when it is given: an update extracts into a staging
    folder, and the user is told about the item it stands for. The files are not flushed: each
    one written is added to written, when given, for the caller to flush them together. Files
    are read through readAhead when it is given. */
juce::Result extractArchiveFolder (const PayloadArchive& archive, const juce::String& prefix, const juce::File& folder,
                                   const juce::File& shownAs = {}, juce::Array<juce::File>* written = nullptr,
                                   PayloadReadAhead* readAhead = nullptr);

/** Appends the indices of the entries whose content extractArchiveFolder writes for prefix (its
    files), in the order it reads them. */
void appendFolderFileEntries (const PayloadArchive& archive, const juce::String& prefix, std::vector<int>& order);
