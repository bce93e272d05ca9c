/*
 * Gives the tile, its toggle, its folder chooser and the cover their screen-reader handlers. Each
 * handler holds a reference to its component and reads names, states and values from it when
 * asked, so a changed folder or tick needs no copying here. Actions that change or open something
 * first ask takesClicks, which walks up the ancestors, so a wizard that blocks the mouse blocks
 * them too. FolderChooser also names and wraps its "..." button, and does so again after a change
 * of look.
 */
#include "targets/PluginLocationInstaller.h"
#include "targets/ScreenReaderTraverser.h"

namespace
{
    /** A value a screen reader reads and cannot change: the control's own clicks change it. */
    class ReadOnlyText : public juce::AccessibilityTextValueInterface
    {
    public:
        // read runs at each query, not once, so whatever it captures must live as long as this
        // object.
        explicit ReadOnlyText (std::function<juce::String()> read) : readValue (std::move (read)) {}

        bool isReadOnly() const override                        { return true; }
        juce::String getCurrentValueAsString() const override   { return readValue(); }
        // The interface demands this override; a value sent from outside is dropped.
        void setValueAsString (const juce::String&) override    {}

    private:
        std::function<juce::String()> readValue;
    };

    /** False while an ancestor keeps clicks from its children (a busy wizard does, so that
        nothing changes what a running pass works on): actions taken through a screen reader
        obey the same rule as the mouse. */
    bool takesClicks (juce::Component& component)
    {
        // The walk starts at the parent, so the component's own click settings play no part.
        for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        {
            bool onParent = true, onChildren = true;
            // Flags (false, true) on an ancestor let the walk go on, and so do (true, false);
            // (false, false) ends it.
            parent->getInterceptsMouseClicks (onParent, onChildren);

            // JUCE's own rule: a parent that takes no clicks passes them on only if it says so.
            if (! onParent && ! onChildren)
                return false;
        }

        // isEnabled takes in the ancestors as well, so a control in a disabled tile refuses its
        // actions.
        return component.isEnabled();
    }
}

//==============================================================================
std::unique_ptr<juce::AccessibilityHandler> PluginLocationInstaller::createAccessibilityHandler()
{
    // A class local to a member function shares that function's access, which is how it reaches
    // the protected installToggle and statusText.
    class TileHandler : public juce::AccessibilityHandler
    {
    public:
        explicit TileHandler (PluginLocationInstaller& t)
            : juce::AccessibilityHandler (t, juce::AccessibilityRole::group), tile (t) {}

        juce::String getTitle() const override
        {
            const auto name = tile.installToggle.getButtonText();
            // Until prepareTarget sets the button text there is no name, and a bare "Target: "
            // would be read out.
            return name.isEmpty() ? juce::String() : "Target: " + name;
        }

        juce::String getDescription() const override    { return tile.statusText; }

    private:
        PluginLocationInstaller& tile;
    };

    return std::make_unique<TileHandler> (*this);
}

std::unique_ptr<juce::ComponentTraverser> PluginLocationInstaller::createFocusTraverser()
{
    // A disabled tile still names its toggle and folder to a screen reader.
    return std::make_unique<ScreenReaderTraverser>();
}

//==============================================================================
PluginLocationInstaller::InstallToggle::InstallToggle() = default;
PluginLocationInstaller::InstallToggle::~InstallToggle() = default;

std::unique_ptr<juce::AccessibilityHandler> PluginLocationInstaller::InstallToggle::createAccessibilityHandler()
{
    class ToggleHandler : public juce::AccessibilityHandler
    {
    public:
        // The base is built before the member toggle, so the actions and the value text capture
        // the parameter t instead.
        explicit ToggleHandler (InstallToggle& t)
            : juce::AccessibilityHandler (t, juce::AccessibilityRole::toggleButton, makeActions (t),
                                          Interfaces { std::make_unique<ReadOnlyText> ([&t] { return t.getToggleState() ? "On" : "Off"; }) }),
              toggle (t)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // The base state knows nothing of ticks, so checkable is added here, and checked while
            // the toggle is on.
            const auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return toggle.getToggleState() ? state.withChecked() : state;
        }

        juce::String getTitle() const override
        {
            // A title set on the component wins; the button text is the fallback.
            const auto title = juce::AccessibilityHandler::getTitle();
            return title.isNotEmpty() ? title : toggle.getButtonText();
        }

    private:
        static juce::AccessibilityActions makeActions (InstallToggle& t)
        {
            // takesClicks is asked when the action arrives, not when the handler is made, so a
            // wizard that became busy in between still holds it back. The notification lets
            // listeners hear of the change.
            auto flip = [&t]
            {
                if (takesClicks (t))
                    t.setToggleState (! t.getToggleState(), juce::sendNotification);
            };

            // A screen reader may send either action for a check box, so both flip it.
            return juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, flip)
                                               .addAction (juce::AccessibilityActionType::toggle, flip);
        }

        InstallToggle& toggle;
    };

    return std::make_unique<ToggleHandler> (*this);
}

//==============================================================================
PluginLocationInstaller::FolderChooser::FolderChooser()
    : juce::FilenameComponent ({}, {}, false, true, false, {}, {}, {})
{
    // No target is named yet, but this already hides the drop-down and guards the button.
    applyNames();
}

PluginLocationInstaller::FolderChooser::~FolderChooser() = default;

juce::String PluginLocationInstaller::FolderChooser::getFieldTitleFor (const juce::String& name)
{
    return "Destination folder for " + name;
}

juce::String PluginLocationInstaller::FolderChooser::getBrowseTitleFor (const juce::String& name)
{
    return "Choose the folder for " + name;
}

void PluginLocationInstaller::FolderChooser::setTargetName (const juce::String& name)
{
    targetName = name;
    applyNames();
}

juce::ComboBox* PluginLocationInstaller::FolderChooser::getFolderBox() const
{
    // The base class keeps its drop-down private, so it is found by type among the direct
    // children; callers must allow for nullptr.
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            return box;

    return nullptr;
}

juce::Button* PluginLocationInstaller::FolderChooser::getBrowseButton() const
{
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            return button;

    return nullptr;
}

// Runs from the constructor, setTargetName and lookAndFeelChanged, so its steps must bear
// repeating.
void PluginLocationInstaller::FolderChooser::applyNames()
{
    // The drop-down would be read out under the folder it shows; this component speaks for it.
    if (auto* box = getFolderBox())
        box->setAccessible (false);

    if (auto* button = getBrowseButton())
    {
        button->setTitle (targetName.isEmpty() ? juce::String() : getBrowseTitleFor (targetName));

        // The button answers keys and screen readers too, not only the mouse that a busy
        // wizard keeps away: the folder of a row must not change under a running pass.
        if (guardedBrowseButton != button)
        {
            // Remembering the button keeps a second call from wrapping the wrapper again. The
            // SafePointer turns null when the button is deleted, so a successor is wrapped even at
            // the same address.
            guardedBrowseButton = button;
            // choose copies the former onClick before the assignment replaces it. The plain button
            // pointer stays valid because the button itself owns this lambda.
            button->onClick = [button, choose = button->onClick]
            {
                if (choose != nullptr && takesClicks (*button))
                    choose();
            };
        }
    }

    // There is no handler while the component is in no window, as during construction. Otherwise
    // the event makes the screen reader ask for the title again.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
}

void PluginLocationInstaller::FolderChooser::lookAndFeelChanged()
{
    // A new look makes a new "..." button.
    juce::FilenameComponent::lookAndFeelChanged();
    // Must follow the base call: only then does the new button exist, still without title or
    // guard.
    applyNames();
}

// The check includes the drop-down's children, so focus in its text field counts; focus on the
// "..." button changes nothing.
void PluginLocationInstaller::FolderChooser::focusOfChildComponentChanged (FocusChangeType)
{
    // The drop-down takes the keyboard focus; the screen reader's goes to the field that speaks for it.
    if (auto* box = getFolderBox())
        if (box->hasKeyboardFocus (true))
            if (auto* handler = getAccessibilityHandler())
                handler->grabFocus();
}

std::unique_ptr<juce::AccessibilityHandler> PluginLocationInstaller::FolderChooser::createAccessibilityHandler()
{
    class FolderFieldHandler : public juce::AccessibilityHandler
    {
    public:
        explicit FolderFieldHandler (FolderChooser& c)
            : juce::AccessibilityHandler (c, juce::AccessibilityRole::comboBox, makeActions (c),
                                          Interfaces { std::make_unique<ReadOnlyText> ([&c] { return c.getCurrentFileText(); }) }),
              chooser (c)
        {
        }

        juce::String getTitle() const override
        {
            return chooser.targetName.isEmpty() ? juce::String() : getFieldTitleFor (chooser.targetName);
        }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
            // Looked up at each query; without a drop-down the field reports itself collapsed.
            auto* box = chooser.getFolderBox();
            return box != nullptr && box->isPopupActive() ? state.withExpanded() : state.withCollapsed();
        }

    private:
        static juce::AccessibilityActions makeActions (FolderChooser& c)
        {
            // The list of folders chosen before, as a click on the drop-down opens it.
            auto showList = [&c]
            {
                // takesClicks gets the drop-down, not the chooser, so the chooser and the tile are
                // among the ancestors it checks.
                if (auto* box = c.getFolderBox())
                    if (takesClicks (*box))
                        box->showPopup();
            };

            return juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, showList)
                                               .addAction (juce::AccessibilityActionType::showMenu, showList);
        }

        FolderChooser& chooser;
    };

    return std::make_unique<FolderFieldHandler> (*this);
}

//==============================================================================
std::unique_ptr<juce::AccessibilityHandler> PluginLocationInstaller::HideSettingsComponent::createAccessibilityHandler()
{
    class CoverHandler : public juce::AccessibilityHandler
    {
    public:
        explicit CoverHandler (HideSettingsComponent& c)
            : juce::AccessibilityHandler (c, juce::AccessibilityRole::button,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&c]
                                          {
                                              // The cover is hidden as soon as the fade begins, so
                                              // a late press does not bring up the message again.
                                              if (c.isVisible() && takesClicks (c))
                                                  c.explainAndFade();
                                          })),
              cover (c)
        {
        }

        juce::String getTitle() const override
        {
            // The cover has a tile as parent only once prepareTarget has added it; before that the
            // title is empty.
            if (auto* tile = dynamic_cast<PluginLocationInstaller*> (cover.getParentComponent()))
                return "Change the folder for " + tile->getInstallToggle().getButtonText();

            return {};
        }

        juce::String getDescription() const override   { return getMessage(); }

    private:
        HideSettingsComponent& cover;
    };

    return std::make_unique<CoverHandler> (*this);
}
