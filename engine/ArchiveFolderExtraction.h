#pragma once

#include "payload/PayloadArchive.h"

/** Writes every archive entry under prefix (a folder name ending in "/") into folder, which the
    caller has created: folder entries become folders, link entries symbolic links, other
    entries files. Returns the first failure; what was written before it stays.

    The messages name paths below shownAs when it is given: an update extracts into a staging
    folder, and the user is told about the item it stands for. The files are not flushed: each
    one written is added to written, when given, for the caller to flush them together. */
juce::Result extractArchiveFolder (const PayloadArchive& archive, const juce::String& prefix, const juce::File& folder,
                                   const juce::File& shownAs = {}, juce::Array<juce::File>* written = nullptr);
