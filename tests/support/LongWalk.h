#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX
 #include <sched.h>
 #include <sys/mount.h>
 #include <cerrno>
 #include <cstring>
#endif

/** Makes a walk of folder meet a million entries without a single link (walks never enter
    links): one folder of 10,000 empty files, kept beside folder, is mounted 100 times below it,
    in a mount namespace private to this thread and the threads it starts later. The walk takes
    many seconds; end() takes the mounts away again (the empty folders they were mounted on
    stay), as a user clearing up would. isActive() is false, with the reason in whyNot, where
    mounts are refused. */
class ScopedLongWalk
{
public:
    explicit ScopedLongWalk (const juce::File& folderToFill)
        : folder (folderToFill)
    {
       #if JUCE_LINUX
        for (int i = 0; i < 10000; ++i)
            if (! files.getChildFile ("entry" + juce::String (i)).create().wasOk())
                return;

        if (::unshare (CLONE_NEWNS) != 0 || ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        {
            whyNot = "no private mount namespace: " + juce::String (std::strerror (errno));
            return;
        }

        for (int i = 0; i < 100; ++i)
        {
            const auto point = folder.getChildFile ("mounted" + juce::String (i));

            if (! point.createDirectory().wasOk()
                 || ::mount (files.getFullPathName().toRawUTF8(), point.getFullPathName().toRawUTF8(),
                             nullptr, MS_BIND, nullptr) != 0)
            {
                whyNot = "cannot bind-mount a folder: " + juce::String (std::strerror (errno));
                end();
                return;
            }

            points.add (point);
        }

        active = true;
       #else
        whyNot = "needs Linux mount namespaces";
       #endif
    }

    ~ScopedLongWalk()
    {
        end();
        files.deleteRecursively();
    }

    bool isActive() const noexcept     { return active; }

    /** Takes the mounts away: folder's walk is short again. */
    void end()
    {
       #if JUCE_LINUX
        for (auto& p : points)
            ::umount2 (p.getFullPathName().toRawUTF8(), MNT_DETACH);
       #endif
        points.clear();
    }

    juce::String whyNot;

private:
    juce::File folder;
    juce::File files { folder.getSiblingFile (folder.getFileName() + " (mounted files)") };
    juce::Array<juce::File> points;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedLongWalk)
};
