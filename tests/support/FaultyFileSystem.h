#pragma once

#include "platform/FileSystem.h"

#if JUCE_LINUX
 #include <sys/stat.h>
#endif

/** Whether the read-only attribute is set on file (the permission bits on Linux: root ignores them
    when it writes, so asking for write access would always say yes). */
inline bool isMarkedReadOnly (const juce::File& file)
{
   #if JUCE_LINUX
    struct stat info;

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
   #else
    return ! file.hasWriteAccess();
   #endif
}

/** The machine's file system, with a fault made to order: every change is counted, and the one
    whose number is failAt (from 1) fails without touching the disk. Where the system could swap
    two entries in one step, canExchange set to false makes the engine take the way it takes on
    Windows, where it cannot. Installed for its lifetime. */
class FaultyFileSystem : public SystemFileSystem
{
public:
    int failAt = 0;             // 0: nothing fails
    bool canExchange = true;
    bool readOnlyBlocks = false;    // as on Windows: nothing read-only is deleted or replaced, in a tree neither
    int changes = 0;
    juce::StringArray failed;   // what failed, for the messages

    juce::Result createDirectory (const juce::File& f) override
    {
        if (f.isDirectory())
            return juce::Result::ok();      // not a change: juce::File::createDirectory does nothing either

        return fails ("create " + f.getFullPathName()) ? juce::Result::fail ("made to fail") : SystemFileSystem::createDirectory (f);
    }

    bool writeFile (const juce::File& f, const void* d, size_t s) override  { return ! fails ("write " + f.getFullPathName()) && SystemFileSystem::writeFile (f, d, s); }
    bool move (const juce::File& a, const juce::File& b) override
    {
        return ! (readOnlyBlocks && isMarkedReadOnly (b)) && ! fails ("move " + a.getFullPathName()) && SystemFileSystem::move (a, b);
    }

    bool deleteFile (const juce::File& f) override
    {
        return ! (readOnlyBlocks && isMarkedReadOnly (f)) && ! fails ("delete " + f.getFullPathName()) && SystemFileSystem::deleteFile (f);
    }
    bool deleteRecursively (const juce::File& f) override
    {
        if (fails ("delete tree " + f.getFullPathName()))
            return false;

        return readOnlyBlocks ? deleteTreeAsWindowsDoes (f) : SystemFileSystem::deleteRecursively (f);
    }
    bool setReadOnly (const juce::File& f, bool r) override                 { return ! fails ("attribute " + f.getFullPathName()) && SystemFileSystem::setReadOnly (f, r); }
    bool createSymbolicLink (const juce::File& l, const juce::String& t) override { return ! fails ("link " + l.getFullPathName()) && SystemFileSystem::createSymbolicLink (l, t); }

    bool exchange (const juce::File& a, const juce::File& b) override
    {
        return canExchange && ! fails ("exchange " + a.getFullPathName()) && SystemFileSystem::exchange (a, b);
    }

private:
    /** Windows deletes what it can of a tree and keeps each read-only entry, and every folder
        that still holds something; false when anything was kept. A link is an entry, never entered. */
    static bool deleteTreeAsWindowsDoes (const juce::File& f)
    {
        bool whole = true;

        if (f.isDirectory() && ! f.isSymbolicLink())
            for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                       juce::File::FollowSymlinks::no))
                whole = deleteTreeAsWindowsDoes (child) && whole;

        if (! whole || isMarkedReadOnly (f))
            return false;

        return f.isDirectory() && ! f.isSymbolicLink() ? f.deleteRecursively() : f.deleteFile();
    }

    bool fails (const juce::String& what)
    {
        if (++changes != failAt)
            return false;

        failed.add (what);
        return true;
    }

    FileSystem::ScopedOverride installed { *this };
};
