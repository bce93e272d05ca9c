#pragma once

#include "platform/ScopedOverride.h"
#include <juce_events/juce_events.h>

class SystemPlatform;

/** A hold on the machine-wide installation lock: let go when destroyed. */
class InstallationLock
{
public:
    virtual ~InstallationLock() = default;
};

/** What tells one folder from every other on the machine while it exists (Linux: device and
    inode; Windows: volume serial number and file ID): taken when the user confirms a folder, and
    compared when the folder is held for the step that changes it. */
struct EntryIdentity
{
    juce::uint64 volume = 0, file = 0;
    juce::uint64 made = 0;      // when it was made, where the system keeps that (Linux: birth time); 0: not kept
    bool known = false;         // false: nothing was there to tell apart

    /** Linux gives a freed inode number to the next entry made, often at once: only the birth
        time tells that entry from the one before it. Windows file IDs carry a sequence number. */
    bool operator== (const EntryIdentity& o) const noexcept
    {
        return known && o.known && volume == o.volume && file == o.file
                && (made == 0 || o.made == 0 || made == o.made);
    }
    bool operator!= (const EntryIdentity& o) const noexcept { return ! operator== (o); }
};

/** A folder held open: while it lives, every change to what lies inside the folder is made
    relative to this handle of it (FileSystem::holdFolder). */
class FolderHold
{
public:
    virtual ~FolderHold() = default;
};

/** What a request for the installation lock found: the lock, or that another installer holds
    it, or why it cannot be made at all. */
struct LockAttempt
{
    std::unique_ptr<InstallationLock> hold;
    bool busy = false;
    juce::String problem;       // for the log, when neither held nor busy
};

/** The facts and folders of the machine that the installer reads, and the process-level
    actions it takes (ending the application).

    Every part of the installer reaches the machine through the current Platform, so that
    tests can point it at a temporary folder and never touch the real system folders.
*/
class Platform
{
public:
    virtual ~Platform() = default;

    /** The program-files folder as this process sees it. */
    virtual juce::File getProgramFilesFolder() = 0;

    /** The machine-wide application-data folder (all users). */
    virtual juce::File getCommonApplicationDataFolder() = 0;

    /** The folder used for 64-bit plug-ins when removing " (x86)" names no existing folder. */
    virtual juce::File getFallbackProgramFiles64Folder() = 0;

    /** True when the operating system is 64-bit (on Windows: the WOW64 look-up). */
    virtual bool isOperatingSystem64Bit() = 0;

    virtual juce::int64 getBytesFreeOnVolume (const juce::File& item) = 0;
    virtual juce::String getVolumeLabel (const juce::File& item) = 0;

    virtual void setApplicationReturnValue (int code) = 0;

    /** Takes the machine-wide lock that keeps two installers from changing the disk at once,
        for as long as the returned hold lives. On Linux its file lies in the installer's own
        folder below the common application-data folder, made as the installer makes its folders
        there and used only while standard users cannot change it. */
    LockAttempt lockInstallation();

    /** Posts the application's quit; it takes effect when control returns to the message loop. */
    virtual void quit() = 0;

    /** True once exitWithCode has asked the application to end: from then on nothing may start,
        although the quit itself may still wait for the running phase. */
    bool isExitRequested() const noexcept                       { return exitRequested; }

    //==============================================================================
    /** The platform in use: the real machine unless a test has installed another one. */
    static Platform& getCurrent();

    /** Installs a platform for the lifetime of this object (tests). */
    using ScopedOverride = Overridable<Platform, SystemPlatform>::ScopedOverride;

private:
    friend void exitWithCode (int);
    bool exitRequested = false;
};

/** The real machine, through JUCE's special locations. */
class SystemPlatform : public Platform
{
public:
    juce::File getProgramFilesFolder() override;
    juce::File getCommonApplicationDataFolder() override;
    juce::File getFallbackProgramFiles64Folder() override;
    bool isOperatingSystem64Bit() override;
    juce::int64 getBytesFreeOnVolume (const juce::File& item) override;
    juce::String getVolumeLabel (const juce::File& item) override;
    void setApplicationReturnValue (int code) override;
    void quit() override;
};

/** Sets the process's return value, marks the run as ending and posts the quit. */
void exitWithCode (int code);

#if ! JUCE_WINDOWS
struct stat;
#endif

namespace NativeSystem
{
    /** Windows: IsWow64Process looked up in kernel32 at run time; elsewhere JUCE's answer. */
    bool isOperatingSystem64Bit();

    /** Creates a symbolic link at linkFile pointing to target, of the folder kind when
        targetIsFolder (Windows only tells them apart); an existing link is replaced, anything
        else at linkFile makes the call fail. */
    bool createSymbolicLink (const juce::File& linkFile, const juce::String& targetPath, bool targetIsFolder);

    /** Every act below that changes the disk finds the folder holding its entry through handles
        (NativeFolders.h): inside a held folder (holdFolder) relative to its handle, otherwise
        from the root, a link on the way followed only as holdFolder follows one; from within
        (a folder the caller gives) or the hold down, no link is followed at all: one there makes
        the act fail. The entry itself is never followed either: a link is acted on as the link
        it is. So a folder swapped for a link after the caller looked cannot lead the act
        elsewhere. (Linux: openat with O_NOFOLLOW, then unlinkat, renameat, fchmod, mkdirat,
        openat with O_CREAT | O_EXCL; Windows: NtCreateFile relative to the folder's handle with
        FILE_OPEN_REPARSE_POINT, the attributes checked on the handle, then
        SetFileInformationByHandle, or NtCreateFile with FILE_CREATE.)

        deleteEntry deletes a file, a link or an empty folder, or with recursively a folder with
        everything in it, each folder held open while it is emptied and none entered through a
        link (Windows: by disposition; read-only entries stay, and make the call fail). True also
        when nothing is there. */
    bool deleteEntry (const juce::File& within, const juce::File& file, bool recursively);

    /** Renames from to to; a file or link at to is replaced in the same step and kept when the
        move fails. A folder at to is never replaced. */
    bool moveReplacing (const juce::File& within, const juce::File& from, const juce::File& to);

    /** Sets or clears the read-only attribute of a file or folder (Linux: every write bit off, or
        the owner's on); false for a link. */
    bool setReadOnly (const juce::File& within, const juce::File& file, bool shouldBeReadOnly);

    /** Tests only: called by deleteEntry with each folder it is about to empty, once it has found
        it to be one (Linux: before it opens it; Windows: once its handle is open, before it reads
        it), where a test plays someone who swaps something at that moment. */
    extern std::function<void (const juce::File& folder)> onFolderEntered;

    /** Creates folder exclusively: false when anything, a link included, is there already. */
    bool createNewDirectory (const juce::File& folder);

    /** Creates file exclusively, never through a link (Linux O_EXCL | O_NOFOLLOW, Windows
        CREATE_NEW), writes data as its whole content and flushes it to the disk. */
    bool writeNewFile (const juce::File& file, const void* data, size_t size);

    /** True when someone other than the administrators could change file. Windows: it is a
        reparse point, or owned by another than Administrators, SYSTEM, TrustedInstaller and the
        account running the installer, or its access list gives another account a right to change
        it (with othersMayAdd, a right beyond adding entries, as every user has in ProgramData
        itself), or it cannot be looked at. Linux: owned by a user other than root and the one
        running, or writable by its group or by others (a link: false, it is told apart by the
        callers). False when nothing is there. */
    bool canOthersChange (const juce::File& file, bool othersMayAdd = false);

    /** For a link (a symbolic link, a junction): true unless the link itself is owned by the
        administrators, SYSTEM, TrustedInstaller or the account running the installer (root or
        that account on Linux), as one an administrator made is. True for what is no link. */
    bool canOthersChangeLink (const juce::File& link);

   #if ! JUCE_WINDOWS
    /** The same rule on what stat, lstat or fstat found (a link: false). */
    bool canOthersChange (const struct stat& info);
   #endif

    /** Takes the machine-wide installation lock until the hold is destroyed; busy when another
        process holds it, or a hold of this process is alive. Windows: a mutex in a private
        namespace that only the administrators can create, whose access list gives nobody else
        anything. Elsewhere: an fcntl write lock on lockFile, opened read-write without following
        a link and made readable and writable by its owner alone (whoever can open it could hold
        a read lock); a lock file owned by another account, that others could open, that is not a
        plain file or has other names is never used: a problem, not busy. */
    LockAttempt lockInstallation (const juce::File& lockFile);

    /** Opens folder from the root, one component at a time, none followed by the system (Linux:
        openat with O_NOFOLLOW | O_DIRECTORY; Windows: NtCreateFile relative to the handle above
        with FILE_OPEN_REPARSE_POINT). A link on the way is followed by the installer itself only
        when neither it nor the folder holding it can be changed by others (canOthersChange; on
        Windows: both owned by the administrators or the account running). When the folder opened
        is not the one whose identity is expected (if known), nothing is held. While the hold
        lives, every change below folder is made relative to it, no link below it followed; the
        innermost hold counts. Null, with the reason in problem, when the folder cannot be held. */
    std::unique_ptr<FolderHold> holdFolder (const juce::File& folder, const EntryIdentity& expected, juce::String& problem);

    /** Fills buffer from the system's cryptographic random source (Windows: RtlGenRandom;
        Linux: getrandom). */
    void fillWithRandomBytes (void* buffer, size_t size);

    /** Swaps two existing entries atomically where the system can (Linux: RENAME_EXCHANGE);
        false, with nothing changed, where it cannot. */
    bool exchange (const juce::File& a, const juce::File& b);

    /** Creates folder, whose parent exists, as only the administrators may change it: Windows
        gives it an explicit access list that inherits nothing (SYSTEM and Administrators full
        control, Users read and execute, passed on to what is created inside); elsewhere mode
        0755 whatever the umask. False when anything is there already. */
    bool createPrivateDirectory (const juce::File& folder);

    /** writeNewFile with the content given by source in pieces of at most chunkSize bytes
        (FileSystem::ChunkSource), through one buffer of that size; flushed only when flush is
        set (Linux otherwise starts writing it out, so that a later flush waits less). */
    bool writeNewFile (const juce::File& file, const std::function<int (void*, int)>& source, int chunkSize, bool flush);

    /** Flushes every one of files to the disk, each opened in the folder holding it as a change
        finds it (FileSystem.h), without following a link (Linux: syncfs once per volume they lie
        on; Windows: FlushFileBuffers on each). */
    bool flushFiles (const juce::Array<juce::File>& files);

    /** Flushes folder's own entries (Linux: fsync of the folder; Windows: FlushFileBuffers on a
        handle of the folder, or of its volume where the folder's own is refused). */
    bool flushFolder (const juce::File& folder);

    /** What an entry is, whatever name it has: kept by a rename, never shared by two entries
        that exist at once, and different for anything made in its place after it is deleted.
        The identity of entry itself, a link not followed, or with followLink of what it leads
        to now (Linux: device, inode and birth time from statx; Windows: volume serial number and
        file ID from a handle opened with FILE_FLAG_BACKUP_SEMANTICS, and without followLink
        FILE_FLAG_OPEN_REPARSE_POINT); not known when nothing is there (NativeIdentity.cpp). */
    EntryIdentity identityOf (const juce::File& entry, bool followLink = false);

    /** Flushes the volume holding folder (Linux: syncfs; Windows: FlushFileBuffers on the
        volume, or on the folder where the volume cannot be opened, as on a share). */
    bool flushVolume (const juce::File& folder);
}
