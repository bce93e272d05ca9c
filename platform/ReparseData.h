#pragma once

#include <juce_core/juce_core.h>

/** The data Windows keeps in a junction or a symbolic link (a reparse point's data: tag, length,
    then the names), read and written by the installer itself rather than through the calls that
    follow a link: a link is walked one folder at a time, each link on the way judged, and a link
    is made on the handle of the entry that will hold it. Kept apart from the system calls so that
    the layout can be tried on any bytes. */
namespace ReparseData
{
    constexpr juce::uint32 mountPointTag   = 0xA0000003;    // IO_REPARSE_TAG_MOUNT_POINT: a junction
    constexpr juce::uint32 symbolicLinkTag = 0xA000000C;    // IO_REPARSE_TAG_SYMLINK
    constexpr juce::uint32 relativeFlag    = 1;             // SYMLINK_FLAG_RELATIVE

    /** The largest reparse data a file system keeps (MAXIMUM_REPARSE_DATA_BUFFER_SIZE). */
    constexpr size_t maximumSize = 16 * 1024;

    /** Where the junction or symbolic link whose data this is leads, as the walk can start from it:
        a drive path (C:\...), a share (\\host\share\...), or for a relative symbolic link a path
        relative to the folder holding it. Empty for any other kind of reparse point, a volume
        named by its GUID, a path relative to the current drive, and data whose lengths or
        offsets do not hold together. */
    juce::String targetOf (const void* data, size_t size);

    /** The data of a symbolic link to target: a drive path or a share, else relative to the
        folder holding the link. Empty when the target cannot be a link's: empty, relative to a
        drive or to the current drive's root, or longer than a reparse point may hold. */
    juce::MemoryBlock symbolicLinkTo (const juce::String& target);
}
