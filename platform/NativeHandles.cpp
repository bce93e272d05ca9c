// Every change through handles of the folders that hold its entries, never through a path that
// someone could have changed since the caller looked at it: folders are opened from the root (or
// from a held folder) one at a time, no link followed by the system, so a folder swapped for a
// link between a check and the act cannot lead the act elsewhere. Native code, as in
// NativeSystem.cpp.
#include "platform/Platform.h"
#include "platform/NativeFolders.h"
#include "platform/ReparseData.h"

#include <vector>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <winioctl.h>
 #include <winternl.h>
#else
 #include <cerrno>
 #include <dirent.h>
 #include <fcntl.h>
 #include <string>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace NativeSystem
{

std::function<void (const juce::File&)> onFolderEntered;

namespace
{
    /** The names of the folders from within down to the one holding file; false when file does
        not lie below within, or a name on the way is not a plain folder name. */
    bool foldersBetween (const juce::File& within, const juce::File& file, juce::StringArray& names)
    {
        const auto name = file.getFileName();

        if (within == juce::File() || name.isEmpty() || name == "." || name == "..")
            return false;

        const auto parent = file.getParentDirectory();

        if (parent == within)
            return true;

        auto prefix = within.getFullPathName();

        if (! prefix.endsWithChar (juce::File::getSeparatorChar()))
            prefix << juce::File::getSeparatorChar();

        const auto path = parent.getFullPathName();

        if (! (juce::File::areFileNamesCaseSensitive() ? path.startsWith (prefix) : path.startsWithIgnoreCase (prefix)))
            return false;

        names.addTokens (path.substring (prefix.length()), juce::String::charToString (juce::File::getSeparatorChar()), {});
        names.removeEmptyStrings();
        return ! names.contains (".") && ! names.contains ("..");
    }

   #if JUCE_WINDOWS
    //==============================================================================
    struct Handle
    {
        explicit Handle (HANDLE h = INVALID_HANDLE_VALUE) noexcept : handle (h) {}
        Handle (Handle&& other) noexcept : handle (std::exchange (other.handle, INVALID_HANDLE_VALUE)) {}
        Handle& operator= (Handle&& other) noexcept     { std::swap (handle, other.handle); return *this; }
        ~Handle()                                       { if (isValid()) CloseHandle (handle); }
        bool isValid() const noexcept                   { return handle != INVALID_HANDLE_VALUE; }

        HANDLE handle;
    };

    constexpr ULONG shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    constexpr ULONG shareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

    bool isNotFound (NTSTATUS status)
    {
        constexpr auto nameNotFound = (NTSTATUS) 0xC0000034L, pathNotFound = (NTSTATUS) 0xC000003AL;
        return status == nameNotFound || status == pathNotFound;
    }

    /** Opens name inside the folder whose handle is given, as openat does: the entry itself, a
        reparse point as the link it is, never what it leads to. With disposition FILE_CREATE it
        is made, a folder when options say so, failing on anything there. NtCreateFile is looked up at run time, as every call outside the import table's
        system DLLs is. */
    Handle openAt (HANDLE folder, const juce::String& name, ACCESS_MASK access, ULONG share, NTSTATUS& status,
                   ULONG disposition = FILE_OPEN, ULONG options = 0, PVOID security = nullptr)
    {
        using NtCreateFileFn = NTSTATUS (NTAPI*) (PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                                  PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
        static const auto ntCreateFile = reinterpret_cast<NtCreateFileFn> (
            reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "NtCreateFile")));

        const auto* wide = name.toWideCharPointer();
        const auto bytes = wcslen (wide) * sizeof (wchar_t);
        status = (NTSTATUS) 0xC0000001L;    // unsuccessful

        if (ntCreateFile == nullptr || bytes == 0 || bytes > 0xfffe)
            return Handle();

        UNICODE_STRING objectName { (USHORT) bytes, (USHORT) bytes, const_cast<PWSTR> (wide) };
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes (&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, security);
        IO_STATUS_BLOCK io {};
        HANDLE h = INVALID_HANDLE_VALUE;
        status = ntCreateFile (&h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                               disposition, options | FILE_OPEN_REPARSE_POINT
                                 | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT,
                               nullptr, 0);
        return Handle (status >= 0 ? h : INVALID_HANDLE_VALUE);
    }

    bool informationOf (const Handle& h, BY_HANDLE_FILE_INFORMATION& info)
    {
        return h.isValid() && GetFileInformationByHandle (h.handle, &info);
    }

    DWORD attributesOf (const Handle& h)
    {
        BY_HANDLE_FILE_INFORMATION info {};
        return informationOf (h, info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
    }

    bool isRealFolder (DWORD attributes)
    {
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    }

    /** A file with more names than this one: a standard user may have made this one for someone
        else's file, whose attributes are not the installer's to change, nor its name to replace
        or delete. Whether others could have made the name in its folder is not told here yet,
        so every such file is refused; the caller's retry prompt says so. */
    bool hasOtherNames (const BY_HANDLE_FILE_INFORMATION& info)
    {
        return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && info.nNumberOfLinks > 1;
    }

    bool hasOtherNames (const Handle& entry)
    {
        BY_HANDLE_FILE_INFORMATION info {};
        return informationOf (entry, info) && hasOtherNames (info);
    }

    constexpr ACCESS_MASK folderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL;

    /** The folder that path names, opened as a root: a drive or a share. */
    Handle openRoot (const juce::String& root)
    {
        return Handle (CreateFileW (root.toWideCharPointer(), folderAccess | SYNCHRONIZE, shareAll,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    }

    Handle duplicate (const Handle& h)
    {
        HANDLE copy = INVALID_HANDLE_VALUE;
        return Handle (DuplicateHandle (GetCurrentProcess(), h.handle, GetCurrentProcess(), &copy, 0, FALSE,
                                        DUPLICATE_SAME_ACCESS) ? copy : INVALID_HANDLE_VALUE);
    }

    /** The folders names lead to from folder, each opened relative to the one above and none of
        them followed if it is a reparse point: invalid when one of them is one, or is a file, or
        is missing (missing is set then). */
    Handle openBelow (Handle folder, const juce::StringArray& names, bool& missing)
    {
        for (const auto& name : names)
        {
            if (! isRealFolder (attributesOf (folder)))
                return Handle();

            NTSTATUS status;
            folder = openAt (folder.handle, name, folderAccess, shareAll, status);
            missing = isNotFound (status);
        }

        return isRealFolder (attributesOf (folder)) ? std::move (folder) : Handle();
    }

    /** Where the link open as link leads, read from its own reparse data rather than by letting
        the system follow it: the walk then meets every further link on the way itself, and
        judges each. Empty for a reparse point that is no junction or symbolic link. */
    juce::String whereLinkLeads (const Handle& link)
    {
        std::vector<char> data (ReparseData::maximumSize);
        DWORD size = 0;

        if (! DeviceIoControl (link.handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), (DWORD) data.size(), &size, nullptr))
            return {};

        return ReparseData::targetOf (data.data(), size);
    }

    bool removeAt (HANDLE folder, const juce::String& name, bool recursively, const juce::File& path);

    /** Removes what is in the folder name inside folder, whose handle entry the caller holds (so
        that nobody can rename it away meanwhile), read through a second handle of the same folder
        and emptied relative to it. */
    bool emptyFolderAt (HANDLE folder, const juce::String& name, const Handle& entry, const juce::File& path)
    {
        if (onFolderEntered != nullptr)
            onFolderEntered (path);

        NTSTATUS status;
        const auto listing = openAt (folder, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, shareAll, status);
        BY_HANDLE_FILE_INFORMATION a {}, b {};

        if (! informationOf (entry, a) || ! informationOf (listing, b) || ! isRealFolder (b.dwFileAttributes)
             || a.dwVolumeSerialNumber != b.dwVolumeSerialNumber || a.nFileIndexHigh != b.nFileIndexHigh
             || a.nFileIndexLow != b.nFileIndexLow)
            return false;

        juce::StringArray names;
        juce::HeapBlock<char> buffer (65536);
        auto request = FileIdBothDirectoryRestartInfo;

        while (GetFileInformationByHandleEx (listing.handle, request, buffer.get(), 65536))
        {
            request = FileIdBothDirectoryInfo;

            for (auto* p = buffer.get();;)
            {
                const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*> (p);
                const juce::String n (info->FileName, info->FileNameLength / sizeof (WCHAR));

                if (n != "." && n != "..")
                    names.add (n);

                if (info->NextEntryOffset == 0)
                    break;

                p += info->NextEntryOffset;
            }
        }

        bool whole = GetLastError() == ERROR_NO_MORE_FILES;

        for (const auto& n : names)
            whole = removeAt (listing.handle, n, true, path.getChildFile (n)) && whole;

        return whole;
    }

    /** Removes the entry name inside folder by disposition on a handle of the entry itself: a
        reparse point goes as the link it is, a folder (with everything in it when recursively)
        is held while it is emptied. A read-only entry is refused, as DeleteFileW refuses it. */
    bool removeAt (HANDLE folder, const juce::String& name, bool recursively, const juce::File& path)
    {
        NTSTATUS status;
        const auto entry = openAt (folder, name, DELETE | FILE_READ_ATTRIBUTES, shareAllButDelete, status);

        if (! entry.isValid())
            return isNotFound (status);

        const auto attributes = attributesOf (entry);

        if (attributes == INVALID_FILE_ATTRIBUTES || hasOtherNames (entry))
            return false;

        const bool whole = ! (recursively && isRealFolder (attributes)) || emptyFolderAt (folder, name, entry, path);
        FILE_DISPOSITION_INFO disposition { TRUE };
        return SetFileInformationByHandle (entry.handle, FileDispositionInfo, &disposition, sizeof (disposition)) != 0
                 && whole;
    }

    /** True, with where it leads in target, for a link named name in folder that the installer
        may follow: a folder link that, as the folder holding it, is owned by the administrators
        or the account running (a standard user could have made or swapped any other). */
    bool followTrustedLink (const Handle& folder, const juce::String& name, juce::String& target)
    {
        NTSTATUS status;
        const auto link = openAt (folder.handle, name, FILE_READ_ATTRIBUTES | READ_CONTROL, shareAll, status);
        const auto attributes = attributesOf (link);

        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0
             || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0
             || ! isChangeableOnlyByTrusted (link.handle) || ! isChangeableOnlyByTrusted (folder.handle))
            return false;

        target = whereLinkLeads (link);
        return target.isNotEmpty();
    }

    using Native = Handle;
   #else
    //==============================================================================
    struct Descriptor
    {
        explicit Descriptor (int f = -1) noexcept : fd (f) {}
        Descriptor (Descriptor&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
        Descriptor& operator= (Descriptor&& other) noexcept     { std::swap (fd, other.fd); return *this; }
        ~Descriptor()                                           { if (fd >= 0) ::close (fd); }
        bool isValid() const noexcept                           { return fd >= 0; }

        int fd;
    };

    constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

    /** A file with more names than this one, in a folder that others can change: a standard user
        may have made this one for someone else's file, whose attributes (and so mode) are not the
        installer's to change, nor its name to replace or delete; the caller's retry prompt says
        so. The sticky bit does not count here: it keeps others from removing names, not from
        adding them. */
    bool hasOtherNames (int folder, const struct stat& entry)
    {
        struct stat holder;

        return ! S_ISDIR (entry.st_mode) && ! S_ISLNK (entry.st_mode) && entry.st_nlink > 1
                 && (::fstat (folder, &holder) != 0 || NativeSystem::canOthersChange (holder));
    }

    Descriptor openRoot (const juce::String& root)
    {
        return Descriptor (::open (root.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }

    Descriptor duplicate (const Descriptor& d)
    {
        return Descriptor (::fcntl (d.fd, F_DUPFD_CLOEXEC, 0));
    }

    /** The folders names lead to from folder, none of them followed: invalid when one of them is
        a link, a file or missing (missing is set then). */
    Descriptor openBelow (Descriptor folder, const juce::StringArray& names, bool& missing)
    {
        for (const auto& name : names)
        {
            if (folder.fd < 0)
                break;

            // The error read before anything is closed, which could set errno again.
            const int next = ::openat (folder.fd, name.toRawUTF8(), folderFlags);
            missing = next < 0 && errno == ENOENT;
            folder = Descriptor (next);
        }

        return folder;
    }
    bool removeAt (int folder, const char* name, bool recursively, const juce::File& path);

    /** Removes what is in the folder name inside folder, entered through a descriptor of its own
        that no link can lead elsewhere. */
    bool emptyFolderAt (int folder, const char* name, const juce::File& path)
    {
        if (onFolderEntered != nullptr)
            onFolderEntered (path);

        const int fd = ::openat (folder, name, folderFlags);

        if (fd < 0)
            return false;       // swapped for a link or a file since it was looked at

        auto* dir = ::fdopendir (fd);

        if (dir == nullptr)
        {
            ::close (fd);
            return false;
        }

        // Names as the bytes they are: not every name on the disk is UTF-8.
        std::vector<std::string> names;
        bool whole = true;

        for (;;)
        {
            errno = 0;
            const auto* entry = ::readdir (dir);

            if (entry == nullptr)
            {
                whole = errno == 0;
                break;
            }

            const std::string n (entry->d_name);

            if (n != "." && n != "..")
                names.push_back (n);
        }

        for (const auto& n : names)
            whole = removeAt (::dirfd (dir), n.c_str(), true, path.getChildFile (juce::String::fromUTF8 (n.c_str()))) && whole;

        ::closedir (dir);
        return whole;
    }

    /** Removes the entry name inside folder: a link or a file itself, a folder (with everything in
        it when recursively) only while it still is one. */
    bool removeAt (int folder, const char* name, bool recursively, const juce::File& path)
    {
        struct stat info;

        if (::fstatat (folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;

        if (hasOtherNames (folder, info))
            return false;

        if (! S_ISDIR (info.st_mode))
            return ::unlinkat (folder, name, 0) == 0 || errno == ENOENT;

        const bool whole = ! recursively || emptyFolderAt (folder, name, path);
        return (::unlinkat (folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && whole;
    }

    /** True, with what it holds in target, for a link named name in folder that the installer
        may follow: owned by root or the account running, in a folder that others cannot change
        (a standard user could have made or swapped any other). */
    bool followTrustedLink (const Descriptor& folder, const juce::String& name, juce::String& target)
    {
        struct stat link, holder;

        if (::fstatat (folder.fd, name.toRawUTF8(), &link, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISLNK (link.st_mode)
             || (link.st_uid != 0 && link.st_uid != ::geteuid())
             || ::fstat (folder.fd, &holder) != 0 || NativeSystem::canOthersChange (holder))
            return false;

        std::vector<char> buffer (4096);
        const auto n = ::readlinkat (folder.fd, name.toRawUTF8(), buffer.data(), buffer.size());

        if (n <= 0 || (size_t) n >= buffer.size())
            return false;

        target = juce::String::fromUTF8 (buffer.data(), (int) n);
        return true;
    }

    using Native = Descriptor;
   #endif

    //==============================================================================
    bool isAtOrBelow (const juce::File& path, const juce::File& folder)
    {
        if (path == folder)
            return true;

        auto prefix = folder.getFullPathName();

        if (! prefix.endsWithChar (juce::File::getSeparatorChar()))
            prefix << juce::File::getSeparatorChar();

        const auto p = path.getFullPathName();
        return juce::File::areFileNamesCaseSensitive() ? p.startsWith (prefix) : p.startsWithIgnoreCase (prefix);
    }

    /** The names of folder's components below its root, whose path is put in root: "/", a drive
        (C:\) or a share (\\host\share\; the device namespace's \\?\C:\ alike). */
    juce::StringArray componentsOf (const juce::File& folder, juce::String& root)
    {
        const auto path = folder.getFullPathName();
        const auto separator = juce::File::getSeparatorChar();
        int start = 1;

       #if JUCE_WINDOWS
        if (path.startsWith ("\\\\"))
        {
            const auto host = path.indexOfChar (2, separator);
            const auto share = host < 0 ? -1 : path.indexOfChar (host + 1, separator);
            start = share < 0 ? path.length() : share + 1;
        }
        else
        {
            start = 3;
        }
       #endif

        root = path.substring (0, start);

        if (! root.endsWithChar (separator))
            root << separator;

        juce::StringArray names;
        names.addTokens (path.substring (start), juce::String::charToString (separator), {});
        names.removeEmptyStrings();
        return names;
    }

    /** folder opened from its root, a component at a time, none followed by the system: a link on
        the way is followed by walking where it leads from its root again, and only when it is one
        the installer may follow (followTrustedLink). */
    Native openTrusted (const juce::File& folder, bool& missing)
    {
        juce::String rootPath;
        auto rest = componentsOf (folder, rootPath);
        auto current = openRoot (rootPath);
        auto at = juce::File (rootPath);
        missing = false;

        for (int links = 0; current.isValid() && ! rest.isEmpty();)
        {
            const auto name = rest[0];
            rest.remove (0);

            auto next = openBelow (duplicate (current), juce::StringArray (name), missing);

            if (next.isValid())
            {
                current = std::move (next);
                at = at.getChildFile (name);
                continue;
            }

            juce::String target;

            if (missing || ++links > 40 || ! followTrustedLink (current, name, target))
                return Native();

            const auto resolved = juce::File::isAbsolutePath (target) ? juce::File (target) : at.getChildFile (target);
            auto names = componentsOf (resolved, rootPath);
            names.addArray (rest);
            rest = names;
            current = openRoot (rootPath);
            at = juce::File (rootPath);
        }

        return current;
    }

    /** A folder held open (holdFolder), found by every change below it while it lives. */
    struct Held
    {
        juce::File folder;
        Native native;
    };

    juce::CriticalSection holdsLock;
    juce::Array<const Held*> holds;

    class NativeHold : public FolderHold
    {
    public:
        NativeHold (const juce::File& folder, Native native) : held { folder, std::move (native) }
        {
            const juce::ScopedLock sl (holdsLock);
            holds.add (&held);
        }

        ~NativeHold() override
        {
            const juce::ScopedLock sl (holdsLock);
            holds.removeFirstMatchingValue (&held);
        }

        Held held;
    };

    /** The folder holding file: from the innermost hold it lies in, relative to that hold's
        handle; elsewhere from the root (openTrusted), down to within if the caller gives it. No
        link below the hold or within is followed: invalid then, or when anything on the way is
        missing (missing is set then). */
    Native openFolderOf (const juce::File& within, const juce::File& file, bool& missing)
    {
        const auto parent = file.getParentDirectory();
        juce::File base;
        Native start;

        {
            const juce::ScopedLock sl (holdsLock);
            const Held* inner = nullptr;

            for (auto* h : holds)
                if (isAtOrBelow (parent, h->folder) && (inner == nullptr || isAtOrBelow (h->folder, inner->folder)))
                    inner = h;

            if (inner != nullptr)
            {
                base = inner->folder;
                start = duplicate (inner->native);
            }
        }

        if (base == juce::File())
        {
            base = within != juce::File() && isAtOrBelow (parent, within) ? within : parent;
            start = openTrusted (base, missing);
        }

        juce::StringArray names;

        if (! start.isValid() || ! foldersBetween (base, file, names))
            return Native();

        return openBelow (std::move (start), names, missing);
    }
}

//==============================================================================
std::unique_ptr<FolderHold> holdFolder (const juce::File& folder, const EntryIdentity& expected, juce::String& problem)
{
    bool missing = false;
    auto native = openTrusted (folder, missing);

    if (! native.isValid())
    {
        problem = missing ? "The folder is not there any more:"
                          : "The way to this folder is not made of folders alone: it leads through a file, or through "
                            "a link that users other than the administrators could have made or changed:";
        return {};
    }

   #if JUCE_WINDOWS
    const auto found = identityOfOpened (native.handle);
   #else
    const auto found = identityOfOpened (native.fd);
   #endif

    if (expected.known && found != expected)
    {
        problem = "This folder was moved or replaced after the installation settings were confirmed:";
        return {};
    }

    return std::make_unique<NativeHold> (folder, std::move (native));
}

NativeFolder openFolderHolding (const juce::File& file, const juce::File& within, bool& missing)
{
    auto folder = openFolderOf (within, file, missing);
   #if JUCE_WINDOWS
    return std::exchange (folder.handle, INVALID_HANDLE_VALUE);
   #else
    return std::exchange (folder.fd, -1);
   #endif
}

bool isValidFolder (NativeFolder folder) noexcept
{
   #if JUCE_WINDOWS
    return folder != INVALID_HANDLE_VALUE && folder != nullptr;
   #else
    return folder >= 0;
   #endif
}

void closeFolder (NativeFolder folder) noexcept
{
    if (isValidFolder (folder))
        const Native closed (folder);
}

#if JUCE_WINDOWS
void* createAt (NativeFolder folder, const juce::String& name, bool asFolder, void* security)
{
    NTSTATUS status;
    auto created = asFolder ? openAt (folder, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, shareAll, status,
                                      FILE_CREATE, FILE_DIRECTORY_FILE, security)
                            : openAt (folder, name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, status,
                                      FILE_CREATE, FILE_NON_DIRECTORY_FILE, security);
    return std::exchange (created.handle, INVALID_HANDLE_VALUE);
}
#endif

#if JUCE_WINDOWS
namespace
{
    /** Administrators hold the right to make symbolic links, but it is off until asked for. */
    void enableMakingLinks()
    {
        static const bool enabled = []
        {
            HANDLE token = nullptr;

            if (! OpenProcessToken (GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
                return false;

            TOKEN_PRIVILEGES privileges {};
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            const bool ok = LookupPrivilegeValueW (nullptr, L"SeCreateSymbolicLinkPrivilege", &privileges.Privileges[0].Luid)
                              && AdjustTokenPrivileges (token, FALSE, &privileges, 0, nullptr, nullptr)
                              && GetLastError() == ERROR_SUCCESS;
            CloseHandle (token);
            return ok;
        }();

        juce::ignoreUnused (enabled);
    }
}

bool flushAt (NativeFolder folder, const juce::String& name, bool asFolder)
{
    NTSTATUS status;
    const auto entry = openAt (folder, name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, shareAll, status, FILE_OPEN,
                               asFolder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    const auto attributes = attributesOf (entry);

    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0
             && FlushFileBuffers (entry.handle) != 0;
}

bool makeLinkAt (NativeFolder folder, const juce::String& name, const juce::String& target, bool asFolder)
{
    const auto data = ReparseData::symbolicLinkTo (target);
    NTSTATUS status;

    if (data.isEmpty())
        return false;

    {
        // A link at the name (an earlier run's) goes; anything else stays, and so does the link.
        const auto existing = openAt (folder, name, DELETE | FILE_READ_ATTRIBUTES, shareAllButDelete, status);
        const auto attributes = attributesOf (existing);
        FILE_DISPOSITION_INFO disposition { TRUE };

        if (existing.isValid()
              ? (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0
                   || ! SetFileInformationByHandle (existing.handle, FileDispositionInfo, &disposition, sizeof (disposition)))
              : ! isNotFound (status))
            return false;
    }

    enableMakingLinks();
    const auto link = openAt (folder, name, FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES | DELETE, 0, status,
                              FILE_CREATE, asFolder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    DWORD returned = 0;

    if (! link.isValid())
        return false;

    if (DeviceIoControl (link.handle, FSCTL_SET_REPARSE_POINT, const_cast<void*> (data.getData()), (DWORD) data.getSize(), nullptr, 0, &returned, nullptr))
        return true;

    // Not left as an empty file or folder in the link's place.
    FILE_DISPOSITION_INFO disposition { TRUE };
    SetFileInformationByHandle (link.handle, FileDispositionInfo, &disposition, sizeof (disposition));
    return false;
}
#endif

//==============================================================================
bool deleteEntry (const juce::File& within, const juce::File& file, bool recursively)
{
    bool missing = false;
    const auto folder = openFolderOf (within, file, missing);

    if (! folder.isValid())
        return missing;

   #if JUCE_WINDOWS
    return removeAt (folder.handle, file.getFileName(), recursively, file);
   #else
    return removeAt (folder.fd, file.getFileName().toRawUTF8(), recursively, file);
   #endif
}

bool moveReplacing (const juce::File& within, const juce::File& from, const juce::File& to)
{
    bool missing = false;
    const auto fromFolder = openFolderOf (within, from, missing);
    const auto toFolder = openFolderOf (within, to, missing);
    const auto toName = to.getFileName();

    if (! fromFolder.isValid() || ! toFolder.isValid())
        return false;

    // A link at to is replaced itself, whatever it points at; a folder never is.
   #if JUCE_WINDOWS
    NTSTATUS status;

    {
        // Closed again before the rename: a name held open cannot be replaced.
        const auto existing = openAt (toFolder.handle, toName, FILE_READ_ATTRIBUTES, shareAll, status);

        if (isRealFolder (attributesOf (existing)) || hasOtherNames (existing))
            return false;
    }

    const auto entry = openAt (fromFolder.handle, from.getFileName(), DELETE | FILE_READ_ATTRIBUTES, shareAllButDelete, status);

    if (! entry.isValid() || hasOtherNames (entry))
        return false;

    // The new name relative to the destination folder's handle, as renameat takes it.
    using NtSetInformationFileFn = NTSTATUS (NTAPI*) (HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
    static const auto ntSetInformationFile = reinterpret_cast<NtSetInformationFileFn> (
        reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "NtSetInformationFile")));
    constexpr ULONG fileRenameInformation = 10;

    const auto* wide = toName.toWideCharPointer();
    const auto bytes = wcslen (wide) * sizeof (wchar_t);
    const auto size = sizeof (FILE_RENAME_INFO) + bytes;
    juce::HeapBlock<char> block (size, true);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*> (block.get());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = toFolder.handle;
    rename->FileNameLength = (DWORD) bytes;
    memcpy (rename->FileName, wide, bytes);
    IO_STATUS_BLOCK io {};
    return ntSetInformationFile != nullptr
        && ntSetInformationFile (entry.handle, &io, rename, (ULONG) size, fileRenameInformation) >= 0;
   #else
    struct stat info;

    if (::fstatat (toFolder.fd, toName.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) == 0
         && (S_ISDIR (info.st_mode) || hasOtherNames (toFolder.fd, info)))
        return false;

    if (::fstatat (fromFolder.fd, from.getFileName().toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) == 0
         && hasOtherNames (fromFolder.fd, info))
        return false;

    return ::renameat (fromFolder.fd, from.getFileName().toRawUTF8(), toFolder.fd, toName.toRawUTF8()) == 0;
   #endif
}

bool setReadOnly (const juce::File& within, const juce::File& file, bool shouldBeReadOnly)
{
    bool missing = false;
    const auto folder = openFolderOf (within, file, missing);

    if (! folder.isValid())
        return false;

   #if JUCE_WINDOWS
    NTSTATUS status;
    const auto entry = openAt (folder.handle, file.getFileName(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, shareAll, status);
    const auto attributes = attributesOf (entry);

    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || hasOtherNames (entry))
        return false;

    constexpr DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
                             | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic {};       // times of zero are left as they are
    basic.FileAttributes = (attributes & settable & ~(DWORD) FILE_ATTRIBUTE_READONLY)
                         | (shouldBeReadOnly ? (DWORD) FILE_ATTRIBUTE_READONLY : 0);

    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;

    return SetFileInformationByHandle (entry.handle, FileBasicInfo, &basic, sizeof (basic)) != 0;
   #else
    // Opened without following, and only what can be opened without a side effect: a file or a
    // folder (a FIFO would wait for a writer).
    const auto isPlain = [] (const struct stat& s) { return S_ISREG (s.st_mode) || S_ISDIR (s.st_mode); };
    const auto name = file.getFileName();
    struct stat info;

    if (::fstatat (folder.fd, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) != 0 || ! isPlain (info))
        return false;

    const Descriptor entry (::openat (folder.fd, name.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (entry.fd < 0 || ::fstat (entry.fd, &info) != 0 || ! isPlain (info) || hasOtherNames (folder.fd, info))
        return false;

    // Writable for its owner only: a file of the user's that stays must not become writable by all.
    constexpr mode_t anyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
    const auto mode = info.st_mode & 07777;
    return ::fchmod (entry.fd, shouldBeReadOnly ? (mode & ~anyWrite) : (mode | S_IWUSR)) == 0;
   #endif
}

} // namespace NativeSystem
