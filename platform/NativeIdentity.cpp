// Which entry a path names now, to tell later whether it still names the same one.
#include "platform/NativeFolders.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <sys/sysmacros.h>
 #include <unistd.h>
#endif

namespace NativeSystem
{

#if JUCE_WINDOWS
EntryIdentity identityOfOpened (NativeFolder opened)
{
    EntryIdentity id;
    BY_HANDLE_FILE_INFORMATION info {};

    if (opened != INVALID_HANDLE_VALUE && opened != nullptr && GetFileInformationByHandle (opened, &info))
    {
        // The file ID holds a sequence number that changes when its record is used again.
        id.volume = info.dwVolumeSerialNumber;
        id.file = ((juce::uint64) info.nFileIndexHigh << 32) | info.nFileIndexLow;
        id.known = true;
    }

    return id;
}

EntryIdentity identityOf (const juce::File& entry, bool followLink)
{
    // No access asked for: reading the attributes needs none, and no share mode is refused.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    auto* handle = CreateFileW (entry.getFullPathName().toWideCharPointer(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                flags, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return {};

    const auto id = identityOfOpened (handle);
    CloseHandle (handle);
    return id;
}
#else
namespace
{
    EntryIdentity identityFrom (int folder, const char* path, int flags)
    {
        EntryIdentity id;
        struct statx info {};

        if (::statx (folder, path, flags | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &info) == 0)
        {
            id.volume = (juce::uint64) makedev (info.stx_dev_major, info.stx_dev_minor);
            id.file = (juce::uint64) info.stx_ino;

            // The birth time tells a new entry from the deleted one whose inode number it got.
            if ((info.stx_mask & STATX_BTIME) != 0)
                id.made = (juce::uint64) info.stx_btime.tv_sec * 1000000000u + info.stx_btime.tv_nsec + 1;

            id.known = true;
        }

        return id;
    }
}

EntryIdentity identityOfOpened (NativeFolder opened)
{
    return opened >= 0 ? identityFrom (opened, "", AT_EMPTY_PATH) : EntryIdentity();
}

EntryIdentity identityOf (const juce::File& entry, bool followLink)
{
    return identityFrom (AT_FDCWD, entry.getFullPathName().toRawUTF8(), followLink ? 0 : AT_SYMLINK_NOFOLLOW);
}
#endif

} // namespace NativeSystem
