// Deleting, moving and marking entries through handles of the folders that hold them, never
// through a path that someone could have changed since the caller looked at it: a folder swapped
// for a link between a check and the act cannot lead the act elsewhere. Native code, as in
// NativeSystem.cpp.
#include "platform/Platform.h"

#if JUCE_WINDOWS
 #include <windows.h>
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

    constexpr DWORD shareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

    /** Opens the entry at f itself, a reparse point as the link it is and never what it leads to.
        With access that takes part in sharing (reading, deleting), nobody can rename or delete the
        entry while the handle is open: it does not share deletion. */
    Handle openEntry (const juce::File& f, DWORD access, DWORD share = shareAllButDelete)
    {
        return Handle (CreateFileW (f.getFullPathName().toWideCharPointer(), access, share, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    }

    DWORD attributesOf (const Handle& h)
    {
        BY_HANDLE_FILE_INFORMATION info {};
        return h.isValid() && GetFileInformationByHandle (h.handle, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
    }

    bool isRealFolder (DWORD attributes)
    {
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    }

    bool isNotFound (DWORD error)
    {
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }

    /** Opens within (as whatever it leads to, if a link) and every folder from there down to
        file's own, each checked to be a real folder and held so that it can be neither renamed
        nor replaced while the caller acts on a path through them. False when one is missing
        (missing is set then) or is not a real folder. */
    bool holdFolders (const juce::File& within, const juce::File& file, std::vector<Handle>& held, bool& missing)
    {
        juce::StringArray names;

        if (! foldersBetween (within, file, names))
            return false;

        constexpr DWORD access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
        Handle base (CreateFileW (within.getFullPathName().toWideCharPointer(), access, shareAllButDelete, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        auto folder = within;

        for (int i = 0;; ++i)
        {
            if (! base.isValid())
            {
                missing = isNotFound (GetLastError());
                return false;
            }

            if (! isRealFolder (attributesOf (base)))
                return false;

            held.push_back (std::move (base));

            if (i == names.size())
                return true;

            folder = folder.getChildFile (names[i]);
            base = openEntry (folder, access);
        }
    }

    bool removeEntry (const juce::File& f, bool recursively);

    /** Removes what is in folder, which the caller holds open so that it stays where it is. */
    bool emptyFolder (const juce::File& folder)
    {
        if (onFolderEntered != nullptr)
            onFolderEntered (folder);

        WIN32_FIND_DATAW data;
        auto* find = FindFirstFileExW ((folder.getFullPathName() + "\\*").toWideCharPointer(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, 0);

        if (find == INVALID_HANDLE_VALUE)
            return GetLastError() == ERROR_FILE_NOT_FOUND;

        juce::StringArray names;

        do
        {
            const juce::String name (data.cFileName);

            if (name != "." && name != "..")
                names.add (name);
        }
        while (FindNextFileW (find, &data));

        const bool listed = GetLastError() == ERROR_NO_MORE_FILES;
        FindClose (find);
        bool whole = listed;

        for (const auto& name : names)
            whole = removeEntry (folder.getChildFile (name), true) && whole;

        return whole;
    }

    /** Deletes the entry at f by disposition on a handle of the entry itself: a reparse point
        goes as the link it is, a folder is held (so it cannot be swapped) while it is emptied. */
    bool removeEntry (const juce::File& f, bool recursively)
    {
        const auto entry = openEntry (f, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE);

        if (! entry.isValid())
            return isNotFound (GetLastError());

        const auto attributes = attributesOf (entry);

        if (attributes == INVALID_FILE_ATTRIBUTES)
            return false;

        const bool whole = ! (recursively && isRealFolder (attributes)) || emptyFolder (f);

        // A read-only entry is refused here, as DeleteFileW refuses it.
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

        int fd;
    };

    constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

    /** The folder holding file, opened from within (followed, if a link) one folder at a time,
        none of those below within followed: invalid when one of them is a link, a file or
        missing (missing is set then). */
    Descriptor openFolderOf (const juce::File& within, const juce::File& file, bool& missing)
    {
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

   #if JUCE_WINDOWS
    std::vector<Handle> held;

    if (! holdFolders (baseOf (within, file), file, held, missing))
        return missing;

    return removeEntry (file, recursively);
   #else
    const auto folder = openFolderOf (baseOf (within, file), file, missing);

    if (folder.fd < 0)
        return missing;

    return removeAt (folder.fd, file.getFileName().toRawUTF8(), recursively, file);
   #endif
}

bool moveReplacing (const juce::File& within, const juce::File& from, const juce::File& to)
{
    bool missing = false;

   #if JUCE_WINDOWS
    std::vector<Handle> held;

    if (! holdFolders (baseOf (within, from), from, held, missing) || ! holdFolders (baseOf (within, to), to, held, missing))
        return false;

    // A link at to is replaced itself, whatever it points at; a folder never is.
    if (isRealFolder (attributesOf (openEntry (to, FILE_READ_ATTRIBUTES, shareAllButDelete | FILE_SHARE_DELETE))))
        return false;

    return MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
   #else
    const auto fromFolder = openFolderOf (baseOf (within, from), from, missing);
    const auto toFolder = openFolderOf (baseOf (within, to), to, missing);
    const auto toName = to.getFileName();
    struct stat info;

    if (fromFolder.fd < 0 || toFolder.fd < 0
         || (::fstatat (toFolder.fd, toName.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (info.st_mode)))
        return false;

    return ::renameat (fromFolder.fd, from.getFileName().toRawUTF8(), toFolder.fd, toName.toRawUTF8()) == 0;
   #endif
}

bool setReadOnly (const juce::File& within, const juce::File& file, bool shouldBeReadOnly)
{
    bool missing = false;

   #if JUCE_WINDOWS
    std::vector<Handle> held;

    if (! holdFolders (baseOf (within, file), file, held, missing))
        return false;

    const auto entry = openEntry (file, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                                  shareAllButDelete | FILE_SHARE_DELETE);
    const auto attributes = attributesOf (entry);

    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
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
    const auto folder = openFolderOf (baseOf (within, file), file, missing);

    if (folder.fd < 0)
        return false;

    // Opened without following, and only what can be opened without a side effect: a file or a
    // folder (a FIFO would wait for a writer).
    const auto isPlain = [] (const struct stat& s) { return S_ISREG (s.st_mode) || S_ISDIR (s.st_mode); };
    const auto name = file.getFileName();
    struct stat info;

    if (::fstatat (folder.fd, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) != 0 || ! isPlain (info))
        return false;

    const Descriptor entry (::openat (folder.fd, name.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (entry.fd < 0 || ::fstat (entry.fd, &info) != 0 || ! isPlain (info))
        return false;

    // Writable for its owner only: a file of the user's that stays must not become writable by all.
    constexpr mode_t anyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
    const auto mode = info.st_mode & 07777;
    return ::fchmod (entry.fd, shouldBeReadOnly ? (mode & ~anyWrite) : (mode | S_IWUSR)) == 0;
   #endif
}

} // namespace NativeSystem
