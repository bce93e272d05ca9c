#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/** Whether an access list lets anyone but the administrators change an entry: the Windows half
    of trusting a folder, kept apart from the system calls that read the list so that the rule
    itself can be tried on any access list. */
namespace AccessRules
{
    /** One entry of an access list, as the rule needs it. */
    struct Entry
    {
        enum class Kind { allows, denies, other };

        Kind kind = Kind::allows;       // other: audit, label and the like, which grant nothing
        bool inheritOnly = false;       // passed on to what is made inside, not applied to the entry itself
        juce::uint32 mask = 0;
        bool trustedAccount = false;    // Administrators, SYSTEM, TrustedInstaller, the running account, the owner's rights
    };

    /** What lets its holder put something of theirs where the installer trusts what it finds:
        writing or adding entries, deleting it or what it holds, and changing its access list or
        owner (the generic rights included). */
    constexpr juce::uint32 changeRights = 0x0002     // FILE_WRITE_DATA, FILE_ADD_FILE
                                        | 0x0004     // FILE_APPEND_DATA, FILE_ADD_SUBDIRECTORY
                                        | 0x0040     // FILE_DELETE_CHILD
                                        | 0x00010000 // DELETE
                                        | 0x00040000 // WRITE_DAC
                                        | 0x00080000 // WRITE_OWNER
                                        | 0x10000000 // GENERIC_ALL
                                        | 0x40000000;// GENERIC_WRITE

    /** The rights of adding entries, which any user has in the machine-wide application-data
        folder itself: what they add there is theirs and judged on its own. */
    constexpr juce::uint32 addRights = 0x0002 | 0x0004;

    /** True when the list gives someone other than a trusted account a right to change the entry
        (with othersMayAdd, a right beyond adding entries). No list at all gives everyone every
        right. A denying entry is not weighed: it can only take away, and the rule errs towards
        refusing. */
    bool othersMayChange (const std::vector<Entry>* list, bool othersMayAdd);
}
