#include "targets/InstallPlan.h"
#include "platform/Platform.h"

juce::String getDriveKey (const juce::File& item)
{
    return item.getFullPathName().substring (0, 3) + " " + Platform::getCurrent().getVolumeLabel (item);
}
