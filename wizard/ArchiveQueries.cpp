/*
 * Passes the extraction of an archive folder on to the engine, with the component's payload.
 */
#include "wizard/MainContentComponent.h"
#include "engine/ArchiveFolderExtraction.h"

juce::Result MainContentComponent::extractArchiveFolder (const juce::String& prefix, const juce::File& folder)
{
    // Without the :: the name would find this two-argument method itself.
    return ::extractArchiveFolder (payload, prefix, folder);
}
