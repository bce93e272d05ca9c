// Deleting, moving and marking entries through handles of the folders that hold them, never
// through a path that someone could have changed since the caller looked at it: a folder swapped
// for a link between a check and the act cannot lead the act elsewhere. Native code, as in
// NativeSystem.cpp.
#include "platform/Platform.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <winternl.h>
#else
 #include <cerrno>
 #include <dirent.h>
 #include <fcntl.h>
 #include <string>
 #include <sys/stat.h>
 #include <unistd.h>
 #include <vector>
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

    /** Where an entry is looked for from: the caller's folder, or the one that holds it. */
    juce::File baseOf (const juce::File& within, const juce::File& file)
    {
        return within == juce::File() ? file.getParentDirectory() : within;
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
        reparse point as the link it is, never what it leads to. NtCreateFile is looked up at run
        time, as every call outside the import table's system DLLs is. */
    Handle openAt (HANDLE folder, const juce::String& name, ACCESS_MASK access, ULONG share, NTSTATUS& status)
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
        InitializeObjectAttributes (&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, nullptr);
        IO_STATUS_BLOCK io {};
        HANDLE h = INVALID_HANDLE_VALUE;
        status = ntCreateFile (&h, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, share, FILE_OPEN,
                               FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT,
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

    /** The folder holding file, opened from within (followed, if a link) one folder at a time,
        each relative to the handle of the one above, none of them followed if it is a reparse
        point: invalid when one of them is one, or is a file, or is missing (missing is set then). */
    Handle openFolderOf (const juce::File& trusted, const juce::File& file, bool& missing)
    {
        const auto within = baseOf (trusted, file);
        juce::StringArray names;

        if (! foldersBetween (within, file, names))
            return Handle();

        constexpr ACCESS_MASK access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
        Handle folder (CreateFileW (within.getFullPathName().toWideCharPointer(), access | SYNCHRONIZE, shareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        const auto error = GetLastError();
        missing = ! folder.isValid() && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);

        for (const auto& name : names)
        {
            if (! isRealFolder (attributesOf (folder)))
                return Handle();

            NTSTATUS status;
            folder = openAt (folder.handle, name, access, shareAll, status);
            missing = isNotFound (status);
        }

        return isRealFolder (attributesOf (folder)) ? std::move (folder) : Handle();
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

    /** The folder holding file, opened from within (followed, if a link) one folder at a time,
        none of those below within followed: invalid when one of them is a link, a file or
        missing (missing is set then). */
    Descriptor openFolderOf (const juce::File& trusted, const juce::File& file, bool& missing)
    {
        const auto within = baseOf (trusted, file);
        juce::StringArray names;

        if (! foldersBetween (within, file, names))
            return Descriptor();

        // The errors read before anything is closed, which could set errno again.
        const int first = ::open (within.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        missing = first < 0 && errno == ENOENT;
        Descriptor folder (first);

        for (const auto& name : names)
        {
            if (folder.fd < 0)
                break;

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
   #endif
}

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
