#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX
 #include <fcntl.h>
 #include <grp.h>
 #include <string>
 #include <sys/wait.h>
 #include <unistd.h>

/** Someone else's process on the same machine (another installer, or a standard user): a child
    forked from the test that does one act, sends its one-character answer back, and stays,
    holding whatever it took, until the test lets it go. With a uid it first gives up root for
    that account, as a standard user's process is.

    The test process has threads of its own, so the act keeps to system calls, or to the
    installer's lock code in a test process that has none. */
class OtherProcess
{
public:
    explicit OtherProcess (std::function<char()> act, uid_t uid = (uid_t) -1)
    {
        int up[2], down[2];

        if (::pipe (up) != 0 || ::pipe (down) != 0)
            return;

        pid = ::fork();

        if (pid == 0)
        {
            ::close (up[0]);
            ::close (down[1]);
            const bool dropped = uid == (uid_t) -1
                                  || (::setgroups (0, nullptr) == 0 && ::setgid (uid) == 0 && ::setuid (uid) == 0);
            const char answer = dropped ? act() : '!';
            char ignored;
            (void) ! ::write (up[1], &answer, 1);
            (void) ! ::read (down[0], &ignored, 1);       // until the test lets go (or ends)
            ::_exit (0);
        }

        ::close (up[1]);
        ::close (down[0]);
        fromChild = up[0];
        toChild = down[1];
    }

    ~OtherProcess()     { letGo(); }

    /** What the act answered, once it has. */
    char answer()
    {
        if (reply == 0 && fromChild >= 0 && ::read (fromChild, &reply, 1) != 1)
            reply = '?';

        return reply;
    }

    /** Ends the process and waits for it: whatever it held is free afterwards. */
    void letGo()
    {
        answer();

        // A byte rather than the end of the pipe: another child forked meanwhile holds a copy of it.
        if (toChild >= 0)
            (void) ! ::write (toChild, "x", 1);

        for (auto* fd : { &fromChild, &toChild })
            if (*fd >= 0)
                ::close (std::exchange (*fd, -1));

        if (pid > 0)
            ::waitpid (std::exchange (pid, -1), nullptr, 0);
    }

    //==============================================================================
    /** Answers 'H' when it takes a write lock on the file at path as the installer takes it
        (held until let go), 'B' when another process holds one, 'X' when it cannot open the
        file read-write. System calls only. */
    static std::function<char()> writeLock (const juce::File& file)
    {
        return [path = std::string (file.getFullPathName().toRawUTF8())]
        {
            const int fd = ::open (path.c_str(), O_RDWR | O_NOFOLLOW);
            return fd < 0 ? 'X' : lockWhole (fd, F_WRLCK);
        };
    }

    /** Answers 'H' when it opens the file at path for reading and takes a read lock on it (what
        anyone who can read a lock file can do), 'B' when that is refused, 'X' when it cannot
        open the file. System calls only. */
    static std::function<char()> readLock (const juce::File& file)
    {
        return [path = std::string (file.getFullPathName().toRawUTF8())]
        {
            const int fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW);
            return fd < 0 ? 'X' : lockWhole (fd, F_RDLCK);
        };
    }

private:
    static char lockWhole (int fd, short type)
    {
        struct flock request {};
        request.l_type = type;
        request.l_whence = SEEK_SET;
        return ::fcntl (fd, F_SETLK, &request) == 0 ? 'H' : 'B';
    }

    pid_t pid = -1;
    int fromChild = -1, toChild = -1;
    char reply = 0;

    JUCE_DECLARE_NON_COPYABLE (OtherProcess)
};
#endif
