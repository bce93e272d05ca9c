/*
 * Gives screen readers their view of the wizard: the window as a group titled after the page in
 * front, the header as static text, and the progress box as a read-only progress bar. The handlers
 * keep no copy of the state; they read the licence page's visibility, the busy flag and the
 * progress display when asked. So announcePage has to run after the visibility or the flag has
 * changed, or it speaks the old title.
 */
#include "wizard/MainContentComponent.h"
#include "wizard/LicenseScreen.h"
#include "targets/ScreenReaderTraverser.h"

namespace
{
    /** While the licence page is in front, what lies under it (the rows, "Cancel" and
        "Install Now!") is out of a screen reader's reach, as it is out of the mouse's: only
        the header and the page are met. */
    class PageTraverser : public ScreenReaderTraverser
    {
    public:
        PageTraverser (const juce::Component* page, const juce::Component& header)
            : licencePage (page), headerText (header) {}

    private:
        bool isReachable (juce::Component& child) override
        {
            // Visibility is tested on each call, so the rows come within reach as soon as the page
            // is hidden, even for a traverser made earlier. Without a licence page nothing is held
            // back.
            if (licencePage == nullptr || ! licencePage->isVisible())
                return true;

            return &child == licencePage || &child == &headerText;
        }

        const juce::Component* licencePage;
        const juce::Component& headerText;
    };
}

//==============================================================================
std::unique_ptr<juce::ComponentTraverser> MainContentComponent::createFocusTraverser()
{
    return std::make_unique<PageTraverser> (licenseScreen.get(), headerText);
}

juce::String MainContentComponent::getPageTitle() const
{
    // Tested before busy because this page covers the rest: while it is visible its title wins,
    // even if a phase is running.
    if (licenseScreen != nullptr && licenseScreen->isVisible())
        return "Please read the licence agreement";

    if (busy)
        return "Please wait";

    return "Choose what to install";
}

std::unique_ptr<juce::AccessibilityHandler> MainContentComponent::createAccessibilityHandler()
{
    class PageHandler : public juce::AccessibilityHandler
    {
    public:
        explicit PageHandler (MainContentComponent& w)
            : juce::AccessibilityHandler (w, juce::AccessibilityRole::group), wizard (w) {}

        juce::String getTitle() const override   { return wizard.getPageTitle(); }

    private:
        MainContentComponent& wizard;
    };

    return std::make_unique<PageHandler> (*this);
}

void MainContentComponent::announcePage()
{
    // There is no handler until the component is in a window; the spoken announcement below is
    // made either way.
    if (auto* handler = getAccessibilityHandler())
    {
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
        // The title alone is not enough: showing or hiding the licence page also changes which
        // children PageTraverser lets through.
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::structureChanged);
    }

    juce::AccessibilityHandler::postAnnouncement (getPageTitle(), juce::AccessibilityHandler::AnnouncementPriority::medium);
}

//==============================================================================
MainContentComponent::HeaderText::HeaderText()
{
    setInterceptsMouseClicks (false, false);
}

MainContentComponent::HeaderText::~HeaderText() = default;

std::unique_ptr<juce::AccessibilityHandler> MainContentComponent::HeaderText::createAccessibilityHandler()
{
    // The plain handler takes its title from the component, so what is read out is the text last
    // given to setTitle.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

//==============================================================================
std::unique_ptr<juce::AccessibilityHandler> MainContentComponent::ProgressComponent::createAccessibilityHandler()
{
    class ProgressValue : public juce::AccessibilityRangedNumericValueInterface
    {
    public:
        explicit ProgressValue (ProgressComponent& c) : display (c) {}

        bool isReadOnly() const override                        { return true; }
        // setProgress stores its argument unclamped, so the value is held to the range promised
        // below: 1.2 is reported as 1.0.
        double getCurrentValue() const override                 { return juce::jlimit (0.0, 1.0, (double) display.getProgress()); }
        void setValue (double) override                         {}
        // A step of 0.01 is one percent, as fine as the percentage getText shows.
        AccessibleValueRange getRange() const override          { return { { 0.0, 1.0 }, 0.01 }; }

    private:
        ProgressComponent& display;
    };

    class ProgressHandler : public juce::AccessibilityHandler
    {
    public:
        explicit ProgressHandler (ProgressComponent& c)
            : juce::AccessibilityHandler (c, juce::AccessibilityRole::progressBar, {},
                                          Interfaces { std::make_unique<ProgressValue> (c) }),
              display (c)
        {
        }

        juce::String getTitle() const override          { return "Progress"; }
        juce::String getDescription() const override    { return display.statusLine; }

    private:
        ProgressComponent& display;
    };

    return std::make_unique<ProgressHandler> (*this);
}
