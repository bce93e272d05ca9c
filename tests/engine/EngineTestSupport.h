#pragma once

// Helpers shared by the installation engine's tests: writing trees of files, comparing what
// is on disk with the archive, and the few honest ways of making a file-system step fail for
// a process that runs as root.

#include <gtest/gtest.h>

#include "support/FaultyFileSystem.h"
#include "support/ScriptedDialogs.h"
#include "support/TestArchive.h"
#include "support/TestPlatform.h"
#include "engine/ArchiveFolderExtraction.h"
#include "engine/FileOperations.h"

#if JUCE_LINUX
 #include <fcntl.h>
 #include <linux/capability.h>
 #include <linux/fs.h>
 #include <sys/ioctl.h>
 #include <sys/stat.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

// Readable failure messages for the library's strings and string lists.
namespace juce
{
    inline void PrintTo (const String& s, std::ostream* os)         { *os << '"' << s << '"'; }
    inline void PrintTo (const StringArray& a, std::ostream* os)
    {
        *os << (a.isEmpty() ? juce::String ("{}") : "{ \"" + a.joinIntoString ("\", \"") + "\" }");
    }
}

namespace engine_test
{

/** Writes text into file, creating its folders. */
inline void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk()) << file.getFullPathName();
    ASSERT_TRUE (file.replaceWithText (text)) << file.getFullPathName();
}

/** Creates count files below folder, spread over two sub-folders, named with the given extension. */
inline void writeFiles (const juce::File& folder, int count, const juce::String& extension)
{
    for (int i = 0; i < count; ++i)
        writeText (folder.getChildFile (i % 3 == 0 ? "" : (i % 3 == 1 ? "Sub" : "Sub/Deeper"))
                         .getChildFile ("file" + juce::String (i) + extension),
                   "content " + juce::String (i));
}

/** Every file below folder (links not followed), as paths relative to it, sorted. */
inline juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
        names.add (entry.getFile().getRelativePathFrom (folder).replaceCharacter ('\\', '/'));

    names.sort (true);
    return names;
}

inline juce::MemoryBlock entryData (const PayloadArchive& archive, const juce::String& name)
{
    juce::MemoryBlock data;
    std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (name));

    if (stream != nullptr)
        stream->readIntoMemoryBlock (data);

    return data;
}

inline juce::MemoryBlock fileData (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** Checks that folder holds exactly the entries under prefix: every folder entry as a folder,
    every file entry as a file with the same bytes, and no other file. */
inline void expectFolderMatchesArchive (const PayloadArchive& archive, const juce::String& prefix,
                                        const juce::File& folder)
{
    juce::StringArray expectedFiles;

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto& name = archive.getEntry (i)->filename;

        if (! name.startsWith (prefix) || name == prefix)
            continue;

        const auto rel = name.substring (prefix.length());

        if (rel.endsWithChar ('/'))
        {
            EXPECT_TRUE (folder.getChildFile (rel.dropLastCharacters (1)).isDirectory()) << name;
            continue;
        }

        expectedFiles.add (rel);
        const auto file = folder.getChildFile (rel);
        ASSERT_TRUE (file.existsAsFile()) << name;
        EXPECT_EQ (fileData (file), entryData (archive, name)) << name;
    }

    expectedFiles.sort (true);
    EXPECT_EQ (filesBelow (folder), expectedFiles) << folder.getFullPathName();
}

/** Checks that no temporary file, staging folder or set-aside item is left beside item. */
inline void expectNoStagingBeside (const juce::File& item)
{
    for (const auto& f : item.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                                   juce::File::FollowSymlinks::no))
        EXPECT_FALSE (f.getFileName().startsWith (".pluginsetup~")) << f.getFullPathName();
}


//==============================================================================
/** Makes a file or folder immutable for as long as it lives, the way a running host keeps a
    plug-in file from being replaced: not even root can delete it, rename it or (for a folder)
    add anything to it. release() ends it early, as closing the host would. */
class ScopedImmutable
{
public:
    explicit ScopedImmutable (const juce::File& f) : file (f)    { locked = setImmutable (true); }
    ~ScopedImmutable()                                           { release(); }

    bool isLocked() const noexcept                          { return locked; }

    void release()
    {
        if (locked)
            locked = ! setImmutable (false);
    }

private:
    bool setImmutable ([[maybe_unused]] bool shouldBeImmutable)
    {
       #if JUCE_LINUX
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);

        if (fd < 0)
            return false;

        int flags = 0;
        bool ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;

        if (ok)
        {
            flags = shouldBeImmutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        }

        ::close (fd);
        return ok;
       #else
        return false;
       #endif
    }

    juce::File file;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedImmutable)
};

//==============================================================================
/** While it lives, this thread (and the threads it starts) obeys the permission bits like an
    ordinary user, even when the tests run as root: a read-only folder then really cannot be
    emptied until its attribute is cleared. isActive() is false if that could not be arranged. */
class ScopedOrdinaryPermissions
{
public:
    ScopedOrdinaryPermissions()
    {
       #if JUCE_LINUX
        if (::geteuid() != 0)
        {
            active = true;      // permissions already apply
            return;
        }

        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;

        if (::syscall (SYS_capget, &header, saved) != 0)
            return;

        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };

        for (int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            reduced[cap / 32].effective &= ~(1u << (cap % 32));

        active = changed = ::syscall (SYS_capset, &header, reduced) == 0;
       #endif
    }

    ~ScopedOrdinaryPermissions()
    {
       #if JUCE_LINUX
        if (changed)
            ::syscall (SYS_capset, &header, saved);
       #endif
    }

    bool isActive() const noexcept  { return active; }

private:
    bool active = false, changed = false;
   #if JUCE_LINUX
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
   #endif

    JUCE_DECLARE_NON_COPYABLE (ScopedOrdinaryPermissions)
};

/** Queues the answers that the next prompts get, in order. */
inline void scriptAnswers (ScriptedDialogs& dialogs, const std::vector<int>& answers)
{
    for (auto a : answers)
        dialogs.answer ({ a });
}

inline const juce::String closeApps ("Please close all running applications. ");

} // namespace engine_test
