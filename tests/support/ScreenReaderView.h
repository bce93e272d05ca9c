#pragma once

// What a screen reader meets, read through JUCE's accessibility interface
// (juce::AccessibilityHandler): no screen reader is needed. Handlers exist only for components
// inside a window on the desktop, so every check here runs on a component that is showing.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace screen_reader
{

/** Every element a screen reader reaches from top by walking the accessibility tree, top included. */
inline std::vector<juce::AccessibilityHandler*> reachable (juce::AccessibilityHandler* top)
{
    std::vector<juce::AccessibilityHandler*> found;

    std::function<void (juce::AccessibilityHandler*)> walk = [&] (juce::AccessibilityHandler* h)
    {
        if (h == nullptr || std::find (found.begin(), found.end(), h) != found.end())
            return;

        found.push_back (h);

        for (auto* child : h->getChildren())
            walk (child);
    };

    walk (top);
    return found;
}

/** The element a screen reader meets for c: its own, or that of the nearest ancestor that
    speaks for it when c is kept out of the tree. */
inline juce::AccessibilityHandler* speakerFor (juce::Component& c)
{
    for (auto* comp = &c; comp != nullptr; comp = comp->getParentComponent())
        if (auto* h = comp->getAccessibilityHandler())
            return h;

    return nullptr;
}

/** A component the user can act on: it takes the keyboard focus, is a button, or offers an
    action through its handler. */
inline bool isInteractive (juce::Component& c)
{
    if (c.getWantsKeyboardFocus() || dynamic_cast<juce::Button*> (&c) != nullptr)
        return true;

    if (auto* h = c.getAccessibilityHandler())
        for (auto action : { juce::AccessibilityActionType::press, juce::AccessibilityActionType::toggle,
                             juce::AccessibilityActionType::showMenu })
            if (h->getActions().contains (action))
                return true;

    return false;
}

/** Every showing component below root (root included) that the user can act on. */
inline std::vector<juce::Component*> interactiveComponents (juce::Component& root)
{
    std::vector<juce::Component*> found;

    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        if (! c.isShowing())
            return;

        if (isInteractive (c))
            found.push_back (&c);

        for (auto* child : c.getChildren())
            walk (*child);
    };

    walk (root);
    return found;
}

inline juce::String describe (juce::Component& c)
{
    return juce::String (typeid (c).name()) + " '" + c.getName() + "' at " + c.getScreenBounds().toString();
}

/** The faults a screen-reader user would meet on the page whose components lie below the
    given roots, reached from the window's element top: a control that is not reachable, has no
    role or no title, or shares its title with another control; and any reachable element
    without a role or a title. */
inline juce::StringArray faultsOfPage (juce::AccessibilityHandler* top, std::vector<juce::Component*> roots)
{
    juce::StringArray faults;
    const auto tree = reachable (top);

    if (tree.empty())
        return { "no accessibility tree (is the window on the desktop?)" };

    std::map<juce::String, juce::AccessibilityHandler*> titles;

    for (auto* root : roots)
    {
        for (auto* c : interactiveComponents (*root))
        {
            auto* h = speakerFor (*c);

            if (h == nullptr)
            {
                faults.add ("no handler: " + describe (*c));
                continue;
            }

            if (std::find (tree.begin(), tree.end(), h) == tree.end())
                faults.add ("not reachable: " + describe (*c));

            if (h->getRole() == juce::AccessibilityRole::unspecified || h->isIgnored())
                faults.add ("no role: " + describe (*c));

            const auto title = h->getTitle();

            if (title.trim().isEmpty())
                faults.add ("no title: " + describe (*c));
            else if (titles.count (title) != 0 && titles[title] != h)
                faults.add ("title used twice: '" + title + "' on " + describe (*c));
            else
                titles[title] = h;
        }
    }

    for (auto* h : tree)
    {
        if (h->getRole() == juce::AccessibilityRole::unspecified)
            faults.add ("reachable without a role: " + describe (h->getComponent()));

        if (h->getTitle().trim().isEmpty())
            faults.add ("reachable without a title: " + describe (h->getComponent()));
    }

    return faults;
}

/** The reachable element titled title, or nullptr. */
inline juce::AccessibilityHandler* findByTitle (juce::AccessibilityHandler* top, const juce::String& title)
{
    for (auto* h : reachable (top))
        if (h->getTitle() == title)
            return h;

    return nullptr;
}

} // namespace screen_reader
