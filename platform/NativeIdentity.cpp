// Which folder a path leads to now, to tell later whether it still leads to the same one.
#include "platform/Platform.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <sys/stat.h>
#endif

namespace NativeSystem
{

FolderIdentity getIdentity (const juce::File& folder)
{
    FolderIdentity identity;

   #if JUCE_WINDOWS
    auto* handle = CreateFileW (folder.getFullPathName().toWideCharPointer(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return identity;

    BY_HANDLE_FILE_INFORMATION info {};

    if (GetFileInformationByHandle (handle, &info))
    {
        identity.volume = info.dwVolumeSerialNumber;
        identity.index = ((juce::uint64) info.nFileIndexHigh << 32) | info.nFileIndexLow;
        identity.known = true;
    }

    CloseHandle (handle);
   #else
    struct stat info;

    if (::stat (folder.getFullPathName().toRawUTF8(), &info) == 0)
    {
        identity.volume = (juce::uint64) info.st_dev;
        identity.index = (juce::uint64) info.st_ino;
        identity.known = true;
    }
   #endif

    return identity;
}

} // namespace NativeSystem
