#pragma once

#include <juce_core/juce_core.h>

/** Entry names as a ZIP stores them: UTF-8 when the entry's general-purpose flag bit 11 says
    so, code page 437 otherwise (what the format prescribes, and what Windows' own archive
    tools write for a name without the flag).

    Returns false for bytes that cannot stand for a name safely: invalid UTF-8 under the flag,
    or a NUL byte, which no text can hold and which would cut the name short. */
bool decodeEntryName (const juce::uint8* bytes, size_t length, bool flaggedUtf8, juce::String& name);

/** The raw bytes of a name that cannot be decoded, for messages: printable ASCII as it is,
    every other byte as \xNN. */
juce::String describeRawEntryName (const juce::uint8* bytes, size_t length);
