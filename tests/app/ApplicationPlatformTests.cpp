// When the application may post its quit: only while idle and with no box open, since JUCE's
// quit stops every modal loop once it arrives.

#include <gtest/gtest.h>

#include "app/ApplicationPlatform.h"

TEST (ApplicationPlatform, QuitsOnlyWhenIdleAndNoBoxIsOpen)
{
    struct Case { const char* name; bool idle; bool boxOpen; bool canQuit; };

    for (auto c : { Case { "idle, no box",   true,  false, true  },
                    Case { "idle, a box",    true,  true,  false },
                    Case { "busy, no box",   false, false, false },
                    Case { "busy, a box",    false, true,  false } })
    {
        SCOPED_TRACE (c.name);
        ApplicationPlatform platform ([&] { return c.idle; });

        // A box as JUCE's alert windows are: modal, on the desktop.
        juce::Component box;
        box.setSize (100, 100);

        if (c.boxOpen)
        {
            box.addToDesktop (0);
            box.enterModalState (false);
            ASSERT_TRUE (box.isCurrentlyModal());
        }

        EXPECT_EQ (platform.canQuitNow(), c.canQuit);

        if (c.boxOpen)
            box.exitModalState (0);
    }
}
