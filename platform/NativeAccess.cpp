// Who may change an entry, and folders that only the administrators may change: the native side
// of trusting what lies below the machine-wide application-data folder, where on Windows any
// user may create folders first and then owns them.
#include "platform/Platform.h"
#include "platform/NativeFolders.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <aclapi.h>
 #include <sddl.h>
#else
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
   #if JUCE_WINDOWS
    /** Frees what the security functions allocate with LocalAlloc. */
    struct LocalMemory
    {
        ~LocalMemory()      { if (pointer != nullptr) LocalFree (pointer); }
        HLOCAL pointer = nullptr;
    };

    bool isAccountRunningThis (PSID sid)
    {
        HANDLE token = nullptr;

        if (! OpenProcessToken (GetCurrentProcess(), TOKEN_QUERY, &token))
            return false;

        DWORD size = 0;
        GetTokenInformation (token, TokenUser, nullptr, 0, &size);
        juce::HeapBlock<char> buffer (juce::jmax ((DWORD) sizeof (TOKEN_USER), size), true);
        const bool read = size > 0 && GetTokenInformation (token, TokenUser, buffer.get(), size, &size);
        CloseHandle (token);

        return read && EqualSid (reinterpret_cast<TOKEN_USER*> (buffer.get())->User.Sid, sid);
    }

    /** Administrators, SYSTEM, TrustedInstaller, or the (administrator) account running the
        installer: only these may own what the installer trusts. */
    bool isTrustedOwner (PSID owner)
    {
        for (auto* text : { L"S-1-5-32-544", L"S-1-5-18",
                            L"S-1-5-80-956008885-3418522649-1035866216-45942247-2183106153" })
        {
            LocalMemory sid;

            if (ConvertStringSidToSidW (text, reinterpret_cast<PSID*> (&sid.pointer))
                 && EqualSid (sid.pointer, owner))
                return true;
        }

        return isAccountRunningThis (owner);
    }

    /** SYSTEM and Administrators full control, Users read and execute, passed on to everything
        created inside, and nothing inherited from the folder above (P). */
    constexpr const wchar_t* privateAccess = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

    /** Closes handle; true when it was a reparse point exactly when isReparsePoint says, and its
        owner is one the installer trusts. */
    bool closeTrusted (HANDLE handle, bool isReparsePoint)
    {
        BY_HANDLE_FILE_INFORMATION info {};
        const auto trusted = GetFileInformationByHandle (handle, &info)
                              && ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) == isReparsePoint
                              && NativeSystem::hasTrustedOwner (handle);
        CloseHandle (handle);
        return trusted;
    }
   #endif
}

namespace NativeSystem
{

bool canOthersChange ([[maybe_unused]] const juce::File& file)
{
   #if JUCE_WINDOWS
    // The entry itself, never what a reparse point leads to.
    auto* handle = CreateFileW (file.getFullPathName().toWideCharPointer(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        // Nothing there is nothing anyone could change; what is there but cannot be looked at
        // is not to be trusted.
        const auto error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }

    // A reparse point leads somewhere its maker chose: never a folder of ours.
    return ! closeTrusted (handle, false);
   #else
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && canOthersChange (info);
   #endif
}

bool canOthersChangeLink ([[maybe_unused]] const juce::File& link)
{
   #if JUCE_WINDOWS
    // The reparse point itself: who made it, never what it leads to.
    auto* handle = CreateFileW (link.getFullPathName().toWideCharPointer(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return true;

    return ! closeTrusted (handle, true);
   #else
    // A symbolic link's own mode bits mean nothing: only its owner, and the folder it lies in, can change it.
    struct stat info;
    return ::lstat (link.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode)
        || (info.st_uid != 0 && info.st_uid != ::geteuid());
   #endif
}

#if ! JUCE_WINDOWS
bool canOthersChange (const struct stat& info)
{
    if (S_ISLNK (info.st_mode))
        return false;

    return (info.st_uid != 0 && info.st_uid != ::geteuid()) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}
#endif

#if JUCE_WINDOWS
bool hasTrustedOwner (void* handle)
{
    PSID owner = nullptr;
    LocalMemory descriptor;

    return GetSecurityInfo (handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                            reinterpret_cast<PSECURITY_DESCRIPTOR*> (&descriptor.pointer)) == ERROR_SUCCESS
        && owner != nullptr && isTrustedOwner (owner);
}
#endif

bool createPrivateDirectory (const juce::File& folder)
{
   #if JUCE_WINDOWS
    LocalMemory descriptor;

    if (! ConvertStringSecurityDescriptorToSecurityDescriptorW (privateAccess, SDDL_REVISION_1,
                                                                reinterpret_cast<PSECURITY_DESCRIPTOR*> (&descriptor.pointer),
                                                                nullptr))
        return false;

    const OpenedFolder parent (folder);
    auto* created = parent.isValid() ? createAt (parent.folder, folder.getFileName(), true, descriptor.pointer)
                                     : INVALID_HANDLE_VALUE;
    return created != INVALID_HANDLE_VALUE && CloseHandle (created) != 0;
   #else
    const OpenedFolder parent (folder);
    const auto name = folder.getFileName().toRawUTF8();

    if (! parent.isValid() || ::mkdirat (parent.folder, name, 0755) != 0)
        return false;

    // The mode set again after mkdir: the process's umask must not decide who may read it.
    const int fd = ::openat (parent.folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool set = fd >= 0 && ::fchmod (fd, 0755) == 0;
    return (fd < 0 || ::close (fd) == 0) && set;
   #endif
}

} // namespace NativeSystem
