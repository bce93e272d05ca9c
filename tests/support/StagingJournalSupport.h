#pragma once

#include <gtest/gtest.h>
#include "engine/StagingJournal.h"

/** Records entries in the staging journal as they are now, as the run that made them did. */
inline void journalAsMade (std::initializer_list<juce::File> entries)
{
    auto records = StagingJournal::read ({});

    for (const auto& e : entries)
        records.push_back ({ e, NativeSystem::identityOf (e) });

    ASSERT_TRUE (StagingJournal::write (records, {}));
}
