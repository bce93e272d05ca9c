// Native calls, one of the three files of platform/ with Windows-specific code (with NativeAccess.cpp
// and NativeHandles.cpp): everything else goes through JUCE.
#include "platform/Platform.h"
#include "platform/NativeFolders.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <ntsecapi.h>
 #include <sddl.h>
#else
 #include <cerrno>
 #include <cstdio>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/random.h>
 #include <sys/stat.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace NativeSystem
{

bool isOperatingSystem64Bit()
{
   #if JUCE_WINDOWS
    using IsWow64ProcessFn = BOOL (WINAPI*) (HANDLE, PBOOL);

    auto* kernel = GetModuleHandleA ("kernel32");

    if (kernel == nullptr)
        return false;

    auto isWow64Process = reinterpret_cast<IsWow64ProcessFn> (
        reinterpret_cast<void*> (GetProcAddress (kernel, "IsWow64Process")));

    if (isWow64Process == nullptr)
        return false;

    BOOL isWow64 = FALSE;

    if (! isWow64Process (GetCurrentProcess(), &isWow64))
        return false;

    return isWow64 != FALSE;
   #else
    return juce::SystemStats::isOperatingSystem64Bit();
   #endif
}

bool createSymbolicLink (const juce::File& linkFile, const juce::String& targetPath,
                         [[maybe_unused]] bool targetIsFolder)
{
    const OpenedFolder parent (linkFile);

    if (! parent.isValid())
        return false;

   #if JUCE_WINDOWS
    // Made on the handle of its own entry, in the folder found through handles: JUCE's own
    // implementation is compiled for MSVC only, and would find the folder again by its path.
    return makeLinkAt (parent.folder, linkFile.getFileName(), targetPath, targetIsFolder);
   #else
    const auto name = linkFile.getFileName().toRawUTF8();
    struct stat info;

    if (::fstatat (parent.folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0
         && (! S_ISLNK (info.st_mode) || ::unlinkat (parent.folder, name, 0) != 0))
        return false;

    return ::symlinkat (targetPath.toRawUTF8(), parent.folder, name) == 0;
   #endif
}

bool exchange ([[maybe_unused]] const juce::File& a, [[maybe_unused]] const juce::File& b)
{
   #if JUCE_LINUX && defined (SYS_renameat2)
    const OpenedFolder folderOfA (a), folderOfB (b);
    constexpr unsigned int renameExchange = 2;      // RENAME_EXCHANGE, not in every libc's headers

    return folderOfA.isValid() && folderOfB.isValid()
        && ::syscall (SYS_renameat2, folderOfA.folder, a.getFileName().toRawUTF8(),
                      folderOfB.folder, b.getFileName().toRawUTF8(), renameExchange) == 0;
   #else
    return false;
   #endif
}

bool createNewDirectory (const juce::File& folder)
{
    const OpenedFolder parent (folder);

    if (! parent.isValid())
        return false;

   #if JUCE_WINDOWS
    auto* created = createAt (parent.folder, folder.getFileName(), true, nullptr);
    return created != INVALID_HANDLE_VALUE && CloseHandle (created) != 0;
   #else
    return ::mkdirat (parent.folder, folder.getFileName().toRawUTF8(), 0755) == 0;
   #endif
}

bool writeNewFile (const juce::File& file, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);
    size_t done = 0;

    return writeNewFile (file, [&] (void* dest, int maxBytes)
    {
        const auto n = juce::jmin (size - done, (size_t) maxBytes);
        std::memcpy (dest, bytes + done, n);
        done += n;
        return (int) n;
    },
    (int) juce::jlimit ((size_t) 1, (size_t) 1 << 20, size), true);
}

namespace
{
    // fcntl locks belong to the process, which the system would grant the lock again (and a
    // second hold's end would let go of the first one's): a second request here is busy.
    bool heldHere = false;

    LockAttempt lockProblem (const juce::String& problem)
    {
        return { {}, false, problem };
    }

   #if JUCE_WINDOWS
    /** The mutex, in a namespace that only a process holding the Administrators group can create
        or open, with an access list that gives nobody but SYSTEM and the administrators anything:
        no standard user can make it first, nor hold it. Kept open for the process's life, so the
        namespace lasts while any installer is open. */
    HANDLE openInstallationMutex()
    {
        static HANDLE mutex = nullptr;

        if (mutex != nullptr)
            return mutex;

        BYTE administrators[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof (administrators);
        PSECURITY_DESCRIPTOR descriptor = nullptr;

        if (! CreateWellKnownSid (WinBuiltinAdministratorsSid, nullptr, administrators, &size)
             || ! ConvertStringSecurityDescriptorToSecurityDescriptorW (L"D:P(A;;GA;;;SY)(A;;GA;;;BA)", SDDL_REVISION_1,
                                                                        &descriptor, nullptr))
            return nullptr;

        SECURITY_ATTRIBUTES attributes { sizeof (attributes), descriptor, FALSE };
        auto* boundary = CreateBoundaryDescriptorW (L"Wendral.PluginSetup", 0);

        if (boundary != nullptr && AddSIDToBoundaryDescriptor (&boundary, administrators))
        {
            auto* space = CreatePrivateNamespaceW (&attributes, boundary, L"Wendral.PluginSetup");

            if (space == nullptr && GetLastError() == ERROR_ALREADY_EXISTS)
                space = OpenPrivateNamespaceW (boundary, L"Wendral.PluginSetup");

            if (space != nullptr)
                mutex = CreateMutexW (&attributes, FALSE, L"Wendral.PluginSetup\\Installation");
        }

        if (boundary != nullptr)
            DeleteBoundaryDescriptor (boundary);
        else
            // Every Windows since Vista makes boundary descriptors; Wine 8 makes none (and leaves
            // AddSIDToBoundaryDescriptor unimplemented). There the same access list guards a
            // mutex of the global namespace instead.
            mutex = CreateMutexW (&attributes, FALSE, L"Global\\Wendral.PluginSetup.Installation");

        LocalFree (descriptor);
        return mutex;
    }

    struct MutexHold final : public InstallationLock
    {
        explicit MutexHold (HANDLE m) : mutex (m)   { heldHere = true; }
        ~MutexHold() override                       { ReleaseMutex (mutex); heldHere = false; }

        HANDLE mutex;
    };
   #else
    struct FileLockHold final : public InstallationLock
    {
        explicit FileLockHold (int f) : fd (f)      { heldHere = true; }
        ~FileLockHold() override                    { ::close (fd); heldHere = false; }     // lets go of the lock

        int fd;
    };

    /** Only a plain file with no other name, that the account running the installer owns and
        nobody else may open, is the installer's own lock. */
    bool isOwnLockFile (int fd)
    {
        struct stat info;
        return ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid()
                 && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 && info.st_nlink == 1;
    }
   #endif
}

LockAttempt lockInstallation ([[maybe_unused]] const juce::File& lockFile)
{
    if (heldHere)
        return { {}, true, {} };

   #if JUCE_WINDOWS
    auto* mutex = openInstallationMutex();

    if (mutex == nullptr)
        return lockProblem ("The installation lock cannot be made");

    // Abandoned: its holder ended without letting go; what it left is for this one's recovery.
    switch (WaitForSingleObject (mutex, 0))
    {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:    return { std::make_unique<MutexHold> (mutex), false, {} };
        case WAIT_TIMEOUT:      return { {}, true, {} };
        default:                return lockProblem ("The installation lock cannot be taken");
    }
   #else
    const auto path = lockFile.getFullPathName();
    const int folder = ::open (lockFile.getParentDirectory().getFullPathName().toRawUTF8(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (folder < 0)
        return lockProblem ("The folder of the lock file cannot be opened:\n" + path);

    const int fd = ::openat (folder, lockFile.getFileName().toRawUTF8(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    ::close (folder);

    if (fd < 0)
        return lockProblem ("The lock file cannot be opened:\n" + path);

    if (! isOwnLockFile (fd))
    {
        ::close (fd);
        return lockProblem ("The lock file is not the installer's own (another owner, others may open it, "
                            "or it has other names):\n" + path);
    }

    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;        // from the start, to the end however long

    if (::fcntl (fd, F_SETLK, &request) != 0)
    {
        const auto error = errno;
        ::close (fd);

        if (error == EACCES || error == EAGAIN)
            return { {}, true, {} };

        return lockProblem ("The lock file cannot be locked:\n" + path);
    }

    return { std::make_unique<FileLockHold> (fd), false, {} };
   #endif
}

void fillWithRandomBytes (void* buffer, size_t size)
{
   #if JUCE_WINDOWS
    const auto filled = RtlGenRandom (buffer, (ULONG) size) != FALSE;
   #else
    auto* bytes = static_cast<char*> (buffer);
    size_t done = 0;

    while (done < size)
    {
        const auto n = ::getrandom (bytes + done, size - done, 0);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        done += (size_t) n;
    }

    const auto filled = done == size;
   #endif

    // Never seen in practice; the name is then guessable, but staging entries are created
    // exclusively, so a name taken first is still refused.
    if (! filled)
        juce::Random::getSystemRandom().fillBitsRandomly (buffer, size);
}

//==============================================================================
// Streamed writes and flushes.

bool writeNewFile (const juce::File& file, const std::function<int (void*, int)>& source, int chunkSize, bool flush)
{
    juce::HeapBlock<char> buffer ((size_t) chunkSize);

   #if JUCE_WINDOWS
    // FILE_CREATE fails on anything there, and a reparse point counts as something.
    const OpenedFolder parent (file);
    auto* handle = parent.isValid() ? createAt (parent.folder, file.getFileName(), false, nullptr) : INVALID_HANDLE_VALUE;

    if (handle == INVALID_HANDLE_VALUE)
        return false;

    bool ok = true;

    for (int n; ok && (n = source (buffer, chunkSize)) != 0;)
    {
        DWORD written = 0;
        ok = n > 0 && WriteFile (handle, buffer, (DWORD) n, &written, nullptr) != 0 && written == (DWORD) n;
    }

    ok = ok && (! flush || FlushFileBuffers (handle) != 0);
    return CloseHandle (handle) != 0 && ok;
   #else
    const OpenedFolder parent (file);
    const int fd = parent.isValid() ? ::openat (parent.folder, file.getFileName().toRawUTF8(),
                                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                                    : -1;

    if (fd < 0)
        return false;

    bool ok = true;

    for (int n; ok && (n = source (buffer, chunkSize)) != 0;)
    {
        ok = n > 0;

        for (size_t done = 0; ok && done < (size_t) n;)
        {
            const auto w = ::write (fd, buffer + done, (size_t) n - done);

            if (w < 0 && errno == EINTR)
                continue;

            ok = w > 0;
            done += ok ? (size_t) w : 0;
        }
    }

    if (ok && flush)
        ok = ::fsync (fd) == 0;
    else if (ok)
        ::sync_file_range (fd, 0, 0, SYNC_FILE_RANGE_WRITE);      // a head start for the batch's flush

    return ::close (fd) == 0 && ok;
   #endif
}

#if JUCE_WINDOWS
namespace
{
    bool flushHandleOf (const juce::String& path, DWORD flags)
    {
        auto* handle = CreateFileW (path.toWideCharPointer(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return false;

        const bool flushed = FlushFileBuffers (handle) != 0;
        CloseHandle (handle);
        return flushed;
    }

    bool flushVolumeOf (const juce::File& folder)
    {
        // The volume's own name (\\?\Volume{...}) opens it whatever folder it is mounted at.
        WCHAR mountPoint[MAX_PATH + 1] = {}, volume[MAX_PATH + 1] = {};

        if (! GetVolumePathNameW (folder.getFullPathName().toWideCharPointer(), mountPoint, MAX_PATH)
             || ! GetVolumeNameForVolumeMountPointW (mountPoint, volume, MAX_PATH))
            return false;

        return flushHandleOf (juce::String (volume).trimCharactersAtEnd ("\\"), 0);
    }
}
#endif

bool flushFiles (const juce::Array<juce::File>& files)
{
    // Each opened in the folder found as its changes were made, through handles; a folder that
    // holds the next file too is opened once.
    std::unique_ptr<OpenedFolder> folder;
   #if ! JUCE_WINDOWS
    // One syncfs puts every file of the volume on the disk in one go (one journal commit, where
    // an fsync per file would make one each).
    juce::Array<dev_t> flushed;
   #endif

    for (int i = 0; i < files.size(); ++i)
    {
        const auto& f = files.getReference (i);

        if (i == 0 || f.getParentDirectory() != files.getReference (i - 1).getParentDirectory())
            folder = std::make_unique<OpenedFolder> (f);

        if (! folder->isValid())
            return false;

       #if JUCE_WINDOWS
        if (! flushAt (folder->folder, f.getFileName(), false))
            return false;
       #else
        const int fd = ::openat (folder->folder, f.getFileName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat info;
        bool ok = fd >= 0 && ::fstat (fd, &info) == 0;

        if (ok && ! flushed.contains (info.st_dev))
        {
            ok = ::syncfs (fd) == 0;
            flushed.add (info.st_dev);
        }

        if (fd >= 0)
            ::close (fd);

        if (! ok)
            return false;
       #endif
    }

    return true;
}

#if ! JUCE_WINDOWS
namespace
{
    /** flush (fsync or syncfs) on a descriptor of folder; false when either fails. */
    bool flushThroughFolder (const juce::File& folder, int (*flush) (int))
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd < 0)
            return false;

        const bool flushed = flush (fd) == 0;
        return ::close (fd) == 0 && flushed;
    }
}
#endif

bool flushFolder (const juce::File& folder)
{
    // Found as the changes in it were made: through the folder holding it.
    const OpenedFolder parent (folder);

   #if JUCE_WINDOWS
    // The root, or a folder that is a link (an administrator's, to another disk: the hold let it
    // through): a flush changes nothing, so the folder it leads to is flushed by its path. Not
    // every file system flushes a folder's handle (FAT refuses it): its volume then.
    return (parent.isValid() && flushAt (parent.folder, folder.getFileName(), true))
        || flushHandleOf (folder.getFullPathName(), FILE_FLAG_BACKUP_SEMANTICS) || flushVolumeOf (folder);
   #else
    const int fd = parent.isValid() ? ::openat (parent.folder, folder.getFileName().toRawUTF8(),
                                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                    : -1;

    // The root, or a folder that is a link (an administrator's, to another disk: the hold let it
    // through): a flush changes nothing, so the folder it leads to is flushed by its path.
    if (fd < 0)
        return flushThroughFolder (folder, ::fsync);

    const bool flushed = ::fsync (fd) == 0;
    return ::close (fd) == 0 && flushed;
   #endif
}

bool flushVolume (const juce::File& folder)
{
   #if JUCE_WINDOWS
    // A share has no volume to open here: its folder's handle then.
    return flushVolumeOf (folder) || flushHandleOf (folder.getFullPathName(), FILE_FLAG_BACKUP_SEMANTICS);
   #else
    return flushThroughFolder (folder, ::syncfs);
   #endif
}

} // namespace NativeSystem
