// Native calls, one of the three files of platform/ with Windows-specific code (with NativeAccess.cpp
// and NativeHandles.cpp): everything else goes through JUCE.
#include "platform/Platform.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <ntsecapi.h>
#else
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/file.h>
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
   #if JUCE_WINDOWS
    // JUCE's own implementation is compiled for MSVC only, so MinGW builds need this one.
    if (linkFile.exists())
    {
        if (! linkFile.isSymbolicLink())
            return false;

        if (linkFile.isDirectory() ? ! RemoveDirectoryW (linkFile.getFullPathName().toWideCharPointer())
                                   : ! DeleteFileW (linkFile.getFullPathName().toWideCharPointer()))
            return false;
    }

    const DWORD flags = targetIsFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    return CreateSymbolicLinkW (linkFile.getFullPathName().toWideCharPointer(),
                                targetPath.toWideCharPointer(), flags) != 0;
   #else
    return juce::File::createSymbolicLink (linkFile, targetPath, true);
   #endif
}

bool exchange ([[maybe_unused]] const juce::File& a, [[maybe_unused]] const juce::File& b)
{
   #if JUCE_LINUX && defined (SYS_renameat2)
    constexpr unsigned int renameExchange = 2;      // RENAME_EXCHANGE, not in every libc's headers
    return ::syscall (SYS_renameat2, AT_FDCWD, a.getFullPathName().toRawUTF8(),
                      AT_FDCWD, b.getFullPathName().toRawUTF8(), renameExchange) == 0;
   #else
    return false;
   #endif
}

bool createNewDirectory (const juce::File& folder)
{
   #if JUCE_WINDOWS
    return CreateDirectoryW (folder.getFullPathName().toWideCharPointer(), nullptr) != 0;
   #else
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0755) == 0;
   #endif
}

bool writeNewFile (const juce::File& file, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);

   #if JUCE_WINDOWS
    // CREATE_NEW fails on anything there, and a reparse point counts as something.
    auto* handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return false;

    bool ok = true;

    for (size_t done = 0; ok && done < size;)
    {
        const auto chunk = (DWORD) juce::jmin (size - done, (size_t) 1 << 30);
        DWORD written = 0;
        ok = WriteFile (handle, bytes + done, chunk, &written, nullptr) != 0 && written == chunk;
        done += written;
    }

    ok = ok && FlushFileBuffers (handle) != 0;
    return CloseHandle (handle) != 0 && ok;
   #else
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    bool ok = true;

    for (size_t done = 0; ok && done < size;)
    {
        const auto n = ::write (fd, bytes + done, size - done);

        if (n < 0 && errno == EINTR)
            continue;

        ok = n > 0;
        done += ok ? (size_t) n : 0;
    }

    ok = ok && ::fsync (fd) == 0;
    return ::close (fd) == 0 && ok;
   #endif
}

bool lockInstallation ([[maybe_unused]] const juce::File& lockFile)
{
   #if JUCE_WINDOWS
    // Held until the process ends; the system closes the handle then.
    static HANDLE mutex = nullptr;

    if (mutex != nullptr)
        return true;

    auto* handle = CreateMutexW (nullptr, TRUE, L"Global\\Wendral.PluginSetup.Installation");

    if (handle == nullptr)
        return false;

    if (GetLastError() == ERROR_ALREADY_EXISTS)
    {
        CloseHandle (handle);
        return false;
    }

    mutex = handle;
    return true;
   #else
    static int descriptor = -1;

    if (descriptor >= 0)
        return true;

    if (! lockFile.getParentDirectory().createDirectory().wasOk())
        return false;

    // Never through a link: the lock file is ours alone.
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        return false;
    }

    descriptor = fd;
    return true;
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

} // namespace NativeSystem
