// Which entry a path names now, to tell later whether it still names the same one.
#include "platform/Platform.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <sys/stat.h>
#endif

namespace NativeSystem
{

EntryIdentity identityOf (const juce::File& entry, bool followLink)
{
    EntryIdentity id;
   #if JUCE_WINDOWS
    // No access asked for: reading the attributes needs none, and no share mode is refused.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    auto* handle = CreateFileW (entry.getFullPathName().toWideCharPointer(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                flags, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return id;

    BY_HANDLE_FILE_INFORMATION info {};

    if (GetFileInformationByHandle (handle, &info))
    {
        id.volume = info.dwVolumeSerialNumber;
        id.file = ((juce::uint64) info.nFileIndexHigh << 32) | info.nFileIndexLow;
        id.known = true;
    }

    CloseHandle (handle);
   #else
    struct stat info;
    const auto path = entry.getFullPathName().toRawUTF8();

    if ((followLink ? ::stat (path, &info) : ::lstat (path, &info)) == 0)
    {
        id.volume = (juce::uint64) info.st_dev;
        id.file = (juce::uint64) info.st_ino;
        id.known = true;
    }
   #endif
    return id;
}

} // namespace NativeSystem
