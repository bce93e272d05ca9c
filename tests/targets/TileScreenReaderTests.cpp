/*
 * Puts a single installer tile on a desktop page and checks what JUCE's accessibility handlers
 * tell a screen reader about it. A ShownTile takes a row from a Machine's owner, places it on a
 * Page and prepares it; the tests then search the page's handler tree by title and compare what
 * they find with the row's own components. Each test declares the Machine ahead of the ShownTile,
 * so the row is destroyed before the owner it was made from. Dialogs the row opens are read back
 * from the same Machine.
 */
#include "targets/TargetTestSupport.h"
#include "support/ScreenReaderView.h"
#include "targets/ScreenReaderTraverser.h"

using namespace target_test;
using namespace screen_reader;

namespace
{
    /** Stands in for the wizard's page: a named group that screen readers walk as the wizard's. */
    struct Page : public juce::Component
    {
        Page()
        {
            setTitle ("Page");
            // JUCE builds the accessible children of a component from its focus traverser, and for
            // a component with a parent only when it is a focus container.
            setFocusContainerType (FocusContainerType::focusContainer);
        }

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
        {
            return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
        }

        // JUCE asks for a new traverser each time it needs the order of the page's children, so
        // the handler tree below the page follows ScreenReaderTraverser.
        std::unique_ptr<juce::ComponentTraverser> createFocusTraverser() override
        {
            return std::make_unique<ScreenReaderTraverser>();
        }
    };

    /** A prepared tile of one kind on a page on the desktop, where JUCE gives it handlers. */
    struct ShownTile
    {
        ShownTile (Machine& m, Kind kind, bool enabled = true)
            : row (makeRow (m.owner, kind))
        {
            page.setSize (400, 130);
            // This creates the native window. Without one, getAccessibilityHandler() returns null
            // for the page and for everything on it.
            page.addToDesktop (0);
            page.setVisible (true);
            page.addAndMakeVisible (*row);
            // The tile ends at 5 + 385 = 390 across and 5 + 123 = 128 down, so it lies wholly
            // within the 400 by 130 page.
            row->setBounds (5, 5, 385, 123);
            row->setEnabled (enabled);
            // Preparation comes last, when the row already has its parent, its bounds and its
            // enabled state.
            row->prepareTarget();
        }

        ~ShownTile()
        {
            // addAndMakeVisible() takes no ownership, so the row is detached here while both it
            // and the page still exist.
            page.removeChildComponent (row.get());
        }

        // Declared ahead of row, so the page is built first and outlives the row.
        Page page;
        std::unique_ptr<PluginLocationInstaller> row;
    };
}

TEST (TileScreenReader, EveryKindNamesItsToggleFolderFieldAndButton)
{
    // The name is the toggle's title and the stem of the others: "VST 32bit" also gives "Target:
    // VST 32bit" and "Destination folder for VST 32bit". A disabled row carries "(not enabled)" in
    // all of them.
    struct Case { Kind kind; bool enabled; const char* name; bool hasCover; };

    const Case cases[] =
    {
        { Kind::vst2_32, true, "VST 32bit", false },
        { Kind::vst2_64, true, "VST 64bit", false },
        { Kind::vst3_32, true, "VST3 32bit", false },
        { Kind::vst3_64, true, "VST3 64bit", false },
        { Kind::vst3_64, false, "VST3 64bit (not enabled)", false },
        { Kind::aax64, true, "AAX 64bit", false },
        { Kind::aax64, false, "AAX 64bit (not enabled)", false },
        { Kind::library, true, "Oskel Content Library", true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Machine m;
        ShownTile t (m, c.kind, c.enabled);
        auto* top = t.page.getAccessibilityHandler();
        ASSERT_NE (top, nullptr);

        const auto faults = faultsOfPage (top, { t.row.get() });
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");

        auto* tile = findByTitle (top, juce::String ("Target: ") + c.name);
        auto* toggle = findByTitle (top, c.name);
        auto* field = findByTitle (top, juce::String ("Destination folder for ") + c.name);
        auto* browse = findByTitle (top, juce::String ("Choose the folder for ") + c.name);
        auto* cover = findByTitle (top, juce::String ("Change the folder for ") + c.name);

        ASSERT_NE (tile, nullptr);
        ASSERT_NE (toggle, nullptr);
        ASSERT_NE (field, nullptr);
        ASSERT_NE (browse, nullptr);
        // The cover must exist for the library and be absent for the plug-in kinds, so a null
        // pointer is a right answer here and is not asserted against.
        EXPECT_EQ (cover != nullptr, c.hasCover);

        EXPECT_EQ (tile->getRole(), juce::AccessibilityRole::group);
        // Comparing component addresses proves that the title belongs to the row's own toggle and
        // not to another component with the same text.
        EXPECT_EQ (&toggle->getComponent(), &t.row->getInstallToggle());
        EXPECT_EQ (&field->getComponent(), &t.row->getFolderChooser());
        EXPECT_EQ (field->getValueInterface()->getCurrentValueAsString(), t.row->getDestinationFolder().getFullPathName());
        EXPECT_EQ (browse->getRole(), juce::AccessibilityRole::button);

        // The toggle, the field and the button lie in the tile's group.
        for (auto* part : { toggle, field, browse })
            EXPECT_EQ (part->getParent(), tile);

        // The toggle still takes no keyboard focus.
        EXPECT_FALSE (t.row->getInstallToggle().getWantsKeyboardFocus());
    }
}

TEST (TileScreenReader, TheFolderFieldSpeaksWhenItsDropDownHasTheKeyboardFocus)
{
    Machine m;
    ShownTile t (m, Kind::vst3_64);
    // JUCE gives keyboard focus only to a component that is showing, so the focus steps below
    // depend on this.
    ASSERT_TRUE (t.page.isShowing());

    juce::ComboBox* box = nullptr;

    // The chooser is asked for its children because the drop-down is found by its type, not
    // through an accessor.
    for (auto* child : t.row->getFolderChooser().getChildren())
        if (auto* b = dynamic_cast<juce::ComboBox*> (child))
            box = b;

    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getAccessibilityHandler(), nullptr) << "the drop-down is read out under its folder";

    box->grabKeyboardFocus();
    ASSERT_TRUE (box->hasKeyboardFocus (false));

    auto* field = t.row->getFolderChooser().getAccessibilityHandler();
    ASSERT_NE (field, nullptr);
    // The drop-down has no handler of its own, so its keyboard focus has to be reported by the
    // folder field's handler itself; false leaves the focus of child handlers out of the question.
    EXPECT_TRUE (field->hasFocus (false));
    EXPECT_EQ (field->getTitle(), "Destination folder for VST3 64bit");

    // A new look makes a new "..." button; it keeps its name.
    juce::LookAndFeel_V4 otherLook;
    t.row->getFolderChooser().setLookAndFeel (&otherLook);
    EXPECT_NE (findByTitle (t.page.getAccessibilityHandler(), "Choose the folder for VST3 64bit"), nullptr);
    // otherLook is local to this test and must not be in use by a component when it is destroyed,
    // so the chooser lets go of it first.
    t.row->getFolderChooser().setLookAndFeel (nullptr);
}

TEST (TileScreenReader, PressingTheCoverDoesWhatAClickDoesAndNothingWhileClicksAreKeptAway)
{
    Machine m;
    ShownTile t (m, Kind::library);
    auto& cover = t.row->getHideSettings();
    auto* h = cover.getAccessibilityHandler();
    ASSERT_NE (h, nullptr);
    EXPECT_EQ (h->getDescription(), "It's not recommended to change the default installation folder.");

    // A busy wizard keeps clicks from its rows.
    t.page.setInterceptsMouseClicks (false, false);
    // invoke() returns true when a press action is registered, whatever the action then does. The
    // proof that nothing happened is the empty dialog list and the cover that is still visible.
    EXPECT_TRUE (h->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (m.dialogs.shown.empty());
    EXPECT_TRUE (cover.isVisible());

    t.page.setInterceptsMouseClicks (true, true);
    // The same handler and the same action now open the note and remove the cover, so the page's
    // click setting alone makes the difference.
    EXPECT_TRUE (h->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (m.dialogs.titles(), juce::StringArray ("Please note:"));
    EXPECT_FALSE (cover.isVisible());

    // Components still being animated jump to their final positions here, while the tile and its
    // page exist.
    m.owner.getAnimator().cancelAllAnimations (true);
}
