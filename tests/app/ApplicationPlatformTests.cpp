// When the application may post its quit: only while idle and with no box open, since JUCE's
// quit stops every modal loop once it arrives.

#include <gtest/gtest.h>

#include "app/ApplicationPlatform.h"

namespace
{
    /** A box as JUCE's alert windows are: modal, on the desktop, while it lives. */
    struct OpenBox
    {
        OpenBox()
        {
            box.setSize (100, 100);
            box.addToDesktop (0);
            box.enterModalState (false);
        }

        ~OpenBox()      { box.exitModalState (0); }

        juce::Component box;
    };

    void pumpFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}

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

// quit() itself, as the wizard calls it: posted at once when it can be, otherwise held back until
// the phase has ended and the last box has closed, then posted exactly once.
TEST (ApplicationPlatform, QuitIsPostedOnceWhenIdleAndNoBoxIsOpen)
{
    struct Case { const char* name; bool idle; bool boxOpen; };

    for (auto c : { Case { "idle, no box", true,  false },
                    Case { "idle, a box",  true,  true  },
                    Case { "busy, no box", false, false },
                    Case { "busy, a box",  false, true  } })
    {
        SCOPED_TRACE (c.name);
        bool idle = c.idle;
        int posted = 0;
        ApplicationPlatform platform ([&] { return idle; }, [&] { ++posted; });
        auto box = c.boxOpen ? std::make_unique<OpenBox>() : nullptr;

        platform.quit();
        EXPECT_EQ (posted, c.idle && ! c.boxOpen ? 1 : 0);

        pumpFor (200);
        EXPECT_EQ (posted, c.idle && ! c.boxOpen ? 1 : 0) << "posted while a box was open or a phase ran";

        idle = true;
        box.reset();
        pumpFor (200);
        EXPECT_EQ (posted, 1) << "held back for good, or posted more than once";
    }
}
