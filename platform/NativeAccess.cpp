// Who may change an entry, and folders that only the administrators may change: the native side
// of trusting what lies below the machine-wide application-data folder, where on Windows any
// user may create folders first and then owns them.
#include "platform/Platform.h"
#include "platform/NativeFolders.h"
#include "platform/AccessRules.h"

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

    bool isOneOf (PSID account, std::initializer_list<const wchar_t*> sids)
    {
        for (auto* text : sids)
        {
            LocalMemory sid;

            if (ConvertStringSidToSidW (text, reinterpret_cast<PSID*> (&sid.pointer))
                 && EqualSid (sid.pointer, account))
                return true;
        }

        return false;
    }

    /** Administrators, SYSTEM, TrustedInstaller, or the (administrator) account running the
        installer: only these may own what the installer trusts. */
    bool isTrustedOwner (PSID owner)
    {
        return isOneOf (owner, { L"S-1-5-32-544", L"S-1-5-18",
                                 L"S-1-5-80-956008885-3418522649-1035866216-45942247-2183106153" })
            || isAccountRunningThis (owner);
    }

    /** The accounts an access list may give rights to: the trusted owners, and the two that stand
        for the owner (OWNER RIGHTS; CREATOR OWNER, which grants nothing on the entry itself). */
    bool isTrustedAccount (PSID account)
    {
        return isTrustedOwner (account) || isOneOf (account, { L"S-1-3-4", L"S-1-3-0" });
    }

    /** The access list of a security descriptor, for the rule (AccessRules.h); false when it
        cannot be read. */
    bool readAccessList (PSECURITY_DESCRIPTOR descriptor, std::vector<AccessRules::Entry>& list, bool& hasList)
    {
        using Kind = AccessRules::Entry::Kind;
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;

        if (! GetSecurityDescriptorDacl (descriptor, &present, &dacl, &defaulted))
            return false;

        hasList = present && dacl != nullptr;

        for (DWORD i = 0; hasList && i < dacl->AceCount; ++i)
        {
            void* ace = nullptr;

            if (! GetAce (dacl, i, &ace))
                return false;

            // Every kind of entry holds its mask right after the header.
            const auto* header = static_cast<const ACE_HEADER*> (ace);
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*> (ace);
            AccessRules::Entry e;
            e.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
            e.mask = allowed->Mask;

            switch (header->AceType)
            {
                case ACCESS_ALLOWED_ACE_TYPE:
                    e.trustedAccount = isTrustedAccount (const_cast<DWORD*> (&allowed->SidStart));
                    break;

                case ACCESS_DENIED_ACE_TYPE: case ACCESS_DENIED_OBJECT_ACE_TYPE:
                case ACCESS_DENIED_CALLBACK_ACE_TYPE: case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
                    e.kind = Kind::denies;
                    break;

                case SYSTEM_AUDIT_ACE_TYPE: case SYSTEM_ALARM_ACE_TYPE: case SYSTEM_AUDIT_OBJECT_ACE_TYPE:
                case SYSTEM_ALARM_OBJECT_ACE_TYPE: case SYSTEM_AUDIT_CALLBACK_ACE_TYPE:
                case SYSTEM_ALARM_CALLBACK_ACE_TYPE: case SYSTEM_AUDIT_CALLBACK_OBJECT_ACE_TYPE:
                case SYSTEM_ALARM_CALLBACK_OBJECT_ACE_TYPE: case SYSTEM_MANDATORY_LABEL_ACE_TYPE:
                    e.kind = Kind::other;
                    break;

                default:
                    // Allowing kinds whose account is not read here (object, callback, compound)
                    // and kinds unknown today: taken as rights given to someone else.
                    break;
            }

            list.push_back (e);
        }

        return true;
    }

    /** True when the owner of what handle is open on is trusted and its access list gives
        nobody else a right to change it (othersMayAdd: beyond adding entries). */
    bool hasTrustedAccess (HANDLE handle, bool othersMayAdd)
    {
        LocalMemory descriptor;

        return NativeSystem::hasTrustedOwner (handle)
            && GetSecurityInfo (handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                                reinterpret_cast<PSECURITY_DESCRIPTOR*> (&descriptor.pointer)) == ERROR_SUCCESS
            && ! NativeSystem::letsOthersChange (descriptor.pointer, othersMayAdd);
    }

    /** SYSTEM and Administrators full control, Users read and execute, passed on to everything
        created inside, and nothing inherited from the folder above (P). */
    constexpr const wchar_t* privateAccess = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

    /** Closes handle; true when it was a reparse point exactly when isReparsePoint says, and only
        the accounts the installer trusts own it and may change it (hasTrustedAccess). */
    bool closeTrusted (HANDLE handle, bool isReparsePoint, bool othersMayAdd)
    {
        BY_HANDLE_FILE_INFORMATION info {};
        const auto trusted = GetFileInformationByHandle (handle, &info)
                              && ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) == isReparsePoint
                              && hasTrustedAccess (handle, othersMayAdd);
        CloseHandle (handle);
        return trusted;
    }
   #endif
}

namespace NativeSystem
{

bool canOthersChange ([[maybe_unused]] const juce::File& file, [[maybe_unused]] bool othersMayAdd)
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
    return ! closeTrusted (handle, false, othersMayAdd);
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

    return ! closeTrusted (handle, true, false);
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
bool letsOthersChange (void* securityDescriptor, bool othersMayAdd)
{
    std::vector<AccessRules::Entry> list;
    bool hasList = false;

    return ! readAccessList (securityDescriptor, list, hasList)
        || AccessRules::othersMayChange (hasList ? &list : nullptr, othersMayAdd);
}

bool isChangeableOnlyByTrusted (void* handle)
{
    return hasTrustedAccess (handle, false);
}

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
