#pragma once

#include "platform/Platform.h"
#include "platform/ScopedOverride.h"
#include <juce_core/juce_core.h>

class SystemFileSystem;

/** Every change that the installation engine makes to the disk: creating, writing, moving and
    removing. Tests install one that fails any chosen step, to prove that no failure at any
    point loses what the user had.
*/
class FileSystem
{
public:
    virtual ~FileSystem() = default;

    /** What holdFolder found: the hold, or why the folder is not to be used (a line for a box,
        followed there by the folder's path). */
    struct HoldAttempt
    {
        std::unique_ptr<FolderHold> hold;
        juce::String problem;
    };

    /** Holds folder open for the steps that change what lies in it: opened once from the root
        through no link that others could have made, checked to be the folder confirmed (when
        confirmed is known), and from then on every change below it is made relative to that
        handle, whatever is swapped on its path meanwhile (NativeSystem::holdFolder). */
    virtual HoldAttempt holdFolder (const juce::File& folder, const EntryIdentity& confirmed) = 0;

    // Every change finds the folder it acts in through handles: inside a held folder relative to
    // the hold, elsewhere from the root, a link on the way followed only where neither it nor
    // the folder holding it could have been made or changed by others. None acts by plain path.

    /** Creates folder and any missing parents. */
    virtual juce::Result createDirectory (const juce::File& folder) = 0;

    /** Creates folder, whose parent exists, and fails when anything is there already; made as
        createPrivateDirectory makes its folders: for an item being staged, which nobody else may
        add to before it takes its place. */
    virtual juce::Result createNewDirectory (const juce::File& folder) = 0;

    /** Creates folder and any missing parents as folders that only the administrators may
        change (NativeSystem::createPrivateDirectory): for what the installer keeps below the
        machine-wide application-data folder. Folders that exist are left as they are. */
    virtual juce::Result createPrivateDirectory (const juce::File& folder) = 0;

    /** Creates file, which must not exist yet (not even as a link), and writes data as its
        whole content, then waits until the system has it on the disk. False when something is
        there already, and on any short or failed write: a name someone else took first is
        never written through. */
    virtual bool writeFile (const juce::File& file, const void* data, size_t size) = 0;

    // The moves, deletions and attribute changes follow no link below within (by default the
    // folder holding each entry), nor below a held folder: one there, a folder swapped for a link
    // since the caller looked included, makes the step fail. An entry
    // that is a link is acted on itself, never on what it leads to. A file with a second name, in
    // a folder that others can change (on Windows: in any folder), is neither marked, replaced,
    // moved nor deleted: the name may be a standard user's, made for someone else's file.

    /** Renames from to to in one step. A file at to is replaced by the same step, and stays as
        it was when the move fails. A folder at to is never replaced. */
    virtual bool move (const juce::File& from, const juce::File& to, const juce::File& within) = 0;
    bool move (const juce::File& from, const juce::File& to)                    { return move (from, to, {}); }

    /** Swaps two existing entries in one step. False where the system cannot do this (nothing
        has changed then): callers fall back to moving one of them aside. */
    virtual bool exchange (const juce::File& a, const juce::File& b) = 0;

    /** Deletes a file, a link or an empty folder; true also when nothing is there. */
    virtual bool deleteFile (const juce::File& file, const juce::File& within) = 0;
    bool deleteFile (const juce::File& file)                                    { return deleteFile (file, {}); }

    /** Deletes a folder with everything in it, entering no link; read-only entries stay where
        Windows keeps them, and make the call fail. */
    virtual bool deleteRecursively (const juce::File& folder, const juce::File& within) = 0;
    bool deleteRecursively (const juce::File& folder)                           { return deleteRecursively (folder, {}); }

    /** Sets or clears the read-only attribute of this one file or folder (false for a link). */
    virtual bool setReadOnly (const juce::File& file, bool shouldBeReadOnly, const juce::File& within) = 0;
    bool setReadOnly (const juce::File& file, bool shouldBeReadOnly)            { return setReadOnly (file, shouldBeReadOnly, {}); }

    /** Creates a symbolic link at link to target, a folder link when targetIsFolder (Windows
        walks into no file link); an existing link is replaced, anything else at link makes the
        call fail. */
    virtual bool createSymbolicLink (const juce::File& link, const juce::String& target, bool targetIsFolder) = 0;

    //==============================================================================
    // Streamed writes and flushes: an entry of any size passes through in pieces, and what is
    // written is made durable in batches, in the order that keeps a power cut from bringing back
    // anything the user was told is gone.

    /** Where a streamed write takes its content from: fills dest with up to maxBytes of what
        comes next and returns how many it gave; 0 once the content has ended whole, -1 when it
        turned out damaged (the last call is where a checksum is compared). */
    using ChunkSource = std::function<int (void* dest, int maxBytes)>;

    /** The most a streamed write asks its source for at a time: all it holds of the content. */
    static constexpr int writeChunkSize = 1 << 20;

    /** Creates file, which must not exist yet (not even as a link), and writes what source gives
        as its whole content, one chunk at a time. Not flushed: flushFiles does that for a batch.
        False when something is there already, on any short or failed write, and when the source
        reports damage; the caller deletes what was created. */
    virtual bool writeFile (const juce::File& file, const ChunkSource& source) = 0;

    /** Waits until the content of every one of files is on the disk. */
    virtual bool flushFiles (const juce::Array<juce::File>& files) = 0;

    /** Waits until the entries of folder (names created, renamed or deleted in it) are on the
        disk: after the renames in a folder, before anything they replaced is deleted. */
    virtual bool flushFolder (const juce::File& folder) = 0;

    /** Waits until everything written to the volume that holds folder is on the disk. */
    virtual bool flushVolume (const juce::File& folder) = 0;

    //==============================================================================
    /** The file system in use: the real one unless a test has installed another. */
    static FileSystem& getCurrent();

    /** Installs a file system for the lifetime of this object (tests). */
    using ScopedOverride = Overridable<FileSystem, SystemFileSystem>::ScopedOverride;
};

/** True for a path that starts with two separators: a network share (\\host\share) or the
    system's device namespace (\\?\, \\.\), which can reach a share too. */
bool isNetworkPath (const juce::String& path);

/** True for a path in the device namespace (\\?\ or \\.\, either separator). */
bool isDevicePath (const juce::String& path);

/** The machine's own file system. */
class SystemFileSystem : public FileSystem
{
public:
    using FileSystem::move, FileSystem::deleteFile, FileSystem::deleteRecursively, FileSystem::setReadOnly;

    HoldAttempt holdFolder (const juce::File&, const EntryIdentity&) override;
    juce::Result createDirectory (const juce::File&) override;
    juce::Result createNewDirectory (const juce::File&) override;
    juce::Result createPrivateDirectory (const juce::File&) override;
    bool writeFile (const juce::File&, const void*, size_t) override;
    bool move (const juce::File&, const juce::File&, const juce::File&) override;
    bool exchange (const juce::File&, const juce::File&) override;
    bool deleteFile (const juce::File&, const juce::File&) override;
    bool deleteRecursively (const juce::File&, const juce::File&) override;
    bool setReadOnly (const juce::File&, bool, const juce::File&) override;
    bool createSymbolicLink (const juce::File&, const juce::String&, bool) override;
    bool writeFile (const juce::File&, const ChunkSource&) override;
    bool flushFiles (const juce::Array<juce::File>&) override;
    bool flushFolder (const juce::File&) override;
    bool flushVolume (const juce::File&) override;
};
