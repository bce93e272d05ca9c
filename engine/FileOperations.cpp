#include "engine/FileOperations.h"
#include "platform/Dialogs.h"

int showRetryPrompt (const juce::String& message)
{
    return Dialogs::getCurrent().showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, "An error has occurred",
                                                     message, "Retry", "Ignore", "Cancel Installation");
}

void showInternalError (juce::int64 errorNumber, const juce::String& detail)
{
    Dialogs::getCurrent().showMessageBox (juce::MessageBoxIconType::InfoIcon, "Internal Error",
                                          "Please contact support: Error Number: " + juce::String (errorNumber) + "\n" + detail,
                                          {});
}

void showInternalError (juce::int64 errorNumber)
{
    Dialogs::getCurrent().showMessageBox (juce::MessageBoxIconType::InfoIcon, "Internal Error",
                                          "Please contact support: Error Number: " + juce::String (errorNumber), {});
}

bool liesBeyondLink (const juce::File& root, const juce::File& file, bool includeFile)
{
    for (auto f = includeFile ? file : file.getParentDirectory();
         f != root && f.isAChildOf (root);
         f = f.getParentDirectory())
    {
        if (f.isSymbolicLink())
            return true;
    }

    return false;
}

void clearReadOnlyBelow (const juce::File& item)
{
    // juce::File::setReadOnly (false, true) would follow links into other trees (and round a
    // link that points back at its own folder without end).
    if (item.isDirectory())
        for (const auto& child : item.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                      juce::File::FollowSymlinks::no))
            if (! child.isSymbolicLink())
                clearReadOnlyBelow (child);

    item.setReadOnly (false, false);
}

bool replaceFileWithData (const juce::File& file, const juce::MemoryBlock& data)
{
    if (data.getSize() > 0)
        return file.replaceWithData (data.getData(), data.getSize());

    // The library's replaceWithData only deletes the file when there is nothing to write.
    if (file.isDirectory() || ! file.getParentDirectory().isDirectory())
        return false;

    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    return temp.getFile().create().wasOk() && temp.overwriteTargetFileWithTemporary();
}
