// Which access lists let someone other than the administrators change an entry: the lists
// Windows gives ProgramData, the folders made inside it by Explorer or another program, the
// folders this installer makes, and a shared plug-in drive.

#include <gtest/gtest.h>

#include "platform/AccessRules.h"

namespace
{
    using Entry = AccessRules::Entry;
    using Kind = Entry::Kind;

    constexpr juce::uint32 fullControl = 0x1f01ff, readExecute = 0x1200a9, modify = 0x1301bf;
    constexpr juce::uint32 addOnly = 0x0002 | 0x0004 | 0x0010 | 0x0100;    // WD, AD, WEA, WA

    Entry trusted (juce::uint32 mask, bool inheritOnly = false)  { return { Kind::allows, inheritOnly, mask, true }; }
    Entry others (juce::uint32 mask, bool inheritOnly = false)   { return { Kind::allows, inheritOnly, mask, false }; }
}

TEST (AccessRules, TellsWhoMayChangeAnEntry)
{
    struct Case
    {
        const char* name;
        std::vector<Entry> list;
        bool othersMayAdd;
        bool othersMayChange;
    };

    // ProgramData as Windows makes it: CREATOR OWNER (OI)(CI)(IO) F, SYSTEM F, Administrators F,
    // Users (OI)(CI) RX, Users (CI) WD,AD,WEA,WA.
    const std::vector<Entry> programData { trusted (fullControl, true), trusted (fullControl), trusted (fullControl),
                                           others (readExecute), others (addOnly) };

    // What a folder made inside it without an access list of its own inherits: the entries
    // marked for containers, now applied to the folder itself.
    const std::vector<Entry> madeByExplorer { trusted (fullControl, true), trusted (fullControl), trusted (fullControl),
                                              others (readExecute), others (addOnly) };

    const Case cases[] =
    {
        { "ProgramData itself: every user may add entries there", programData, true, false },
        { "ProgramData judged as a folder of ours", programData, false, true },
        { "a folder Explorer made in ProgramData", madeByExplorer, false, true },
        { "a folder this installer made (SYSTEM, Administrators full, Users read)",
          { trusted (fullControl), trusted (fullControl), others (readExecute) }, false, false },
        { "a shared drive's subfolder: Authenticated Users may modify",
          { trusted (fullControl), others (modify) }, false, true },
        { "the drive's root, where that right is only passed on",
          { trusted (fullControl), others (modify, true), others (readExecute) }, false, false },
        { "Users may only delete it", { trusted (fullControl), others (0x10000) }, false, true },
        { "Users may only change its access list", { trusted (fullControl), others (0x40000) }, true, true },
        { "Users may take it over", { trusted (fullControl), others (0x80000) }, true, true },
        { "Users may delete what it holds", { trusted (fullControl), others (0x40) }, true, true },
        { "generic write", { others (0x40000000) }, false, true },
        { "generic all", { others (0x10000000) }, true, true },
        { "a denying entry takes nothing away from the rule", { { Kind::denies, false, fullControl, false }, others (modify) }, false, true },
        { "audit and label entries grant nothing", { trusted (fullControl), { Kind::other, false, fullControl, false } }, false, false },
        { "an empty list: nobody may do anything", {}, false, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AccessRules::othersMayChange (&c.list, c.othersMayAdd), c.othersMayChange) << c.name;
}

TEST (AccessRules, NoListAtAllGivesEveryoneEveryRight)
{
    EXPECT_TRUE (AccessRules::othersMayChange (nullptr, false));
    EXPECT_TRUE (AccessRules::othersMayChange (nullptr, true));
}
