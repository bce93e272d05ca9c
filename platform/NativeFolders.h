#pragma once

// Internal to platform/: the folder handles that every disk change is made relative to
// (NativeHandles.cpp), for the native files that create entries.
#include "platform/Platform.h"

namespace NativeSystem
{
   #if JUCE_WINDOWS
    using NativeFolder = void*;         // a HANDLE; INVALID_HANDLE_VALUE when none
   #else
    using NativeFolder = int;           // a descriptor; -1 when none
   #endif

    /** Opens the folder that holds file, as every change finds it: inside a held folder relative
        to its handle, otherwise from the root, and never through a link that a standard user
        could have made (FileSystem.h). Invalid when it cannot; missing is set when it is not
        there. The caller closes what it gets (closeFolder). */
    NativeFolder openFolderHolding (const juce::File& file, const juce::File& within, bool& missing);

    bool isValidFolder (NativeFolder folder) noexcept;

    /** The identity (Platform.h) of what an open handle or descriptor is open on. */
    EntryIdentity identityOfOpened (NativeFolder opened);
    void closeFolder (NativeFolder folder) noexcept;

    /** An opened folder, closed when it goes. */
    struct OpenedFolder
    {
        OpenedFolder (const juce::File& file, const juce::File& within = {})
            : folder (openFolderHolding (file, within, missing)) {}
        ~OpenedFolder()                         { closeFolder (folder); }
        OpenedFolder (const OpenedFolder&) = delete;
        OpenedFolder& operator= (const OpenedFolder&) = delete;
        bool isValid() const noexcept           { return isValidFolder (folder); }

        bool missing = false;
        NativeFolder folder;
    };

   #if JUCE_WINDOWS
    /** Creates name inside folder (NtCreateFile with FILE_CREATE, relative to the folder's
        handle): a folder when asFolder, otherwise a file opened for writing alone; with the
        security descriptor given, if any. INVALID_HANDLE_VALUE when anything, a reparse point
        included, is there already, or it fails; the caller closes what it gets. */
    void* createAt (NativeFolder folder, const juce::String& name, bool asFolder, void* security);

    /** Puts what was written to name inside folder (a file, or a folder when asFolder) on the
        disk, through a handle opened relative to the folder's. False when it is a reparse point
        or the flush fails. */
    bool flushAt (NativeFolder folder, const juce::String& name, bool asFolder);

    /** Makes name inside folder a symbolic link to target (a file link, or a folder link when
        asFolder), on the handle of the entry made for it; a link already at the name is replaced,
        anything else is not. False when the link cannot be made, and then nothing is left. */
    bool makeLinkAt (NativeFolder folder, const juce::String& name, const juce::String& target, bool asFolder);

    /** True when the owner of what handle is open on is one of the administrators' accounts or
        the one running the installer (NativeAccess.cpp). */
    bool hasTrustedOwner (void* handle);

    /** True when, besides, its access list lets nobody else change it (AccessRules.h). */
    bool isChangeableOnlyByTrusted (void* handle);

    /** True when the access list of a security descriptor gives an account other than the
        trusted ones a right to change what it guards (with othersMayAdd, beyond adding
        entries), or it cannot be read. */
    bool letsOthersChange (void* securityDescriptor, bool othersMayAdd);
   #endif
}
