/*
 * Fetches required text from the archive and reports a failure in a fixed order: the box first,
 * then the request to exit, so that the user sees the reason.
 */
#include "payload/PackageMetadata.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"

namespace PackageMetadata
{

void reportMissing (const juce::String& message, int exitCode)
{
    Dialogs::getCurrent().showMessageBox (Dialogs::Icon::info, "Something went wrong", message, {});
    exitWithCode (exitCode);
}

juce::String readRequired (const PayloadArchive& archive, const juce::String& entryName,
                           const juce::String& message, int exitCode)
{
    auto value = archive.readEntryAsText (entryName);

    // An entry that is not in the archive also arrives here as empty text.
    if (value.isEmpty())
        reportMissing (message, exitCode);

    return value;
}

} // namespace PackageMetadata
