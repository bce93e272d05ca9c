/*
 * Builds the flat list of components that a screen reader steps through in a focus container, and
 * moves along it. Visible children are gathered recursively, sorted level by level, with a parent
 * ahead of its own children. The default, next and previous lookups each rebuild that list, so no
 * state can go stale between calls.
 */
#include "targets/ScreenReaderTraverser.h"

bool ScreenReaderTraverser::isReachable (juce::Component&)
{
    return true;
}

void ScreenReaderTraverser::collect (juce::Component& parent, bool isContainer, std::vector<juce::Component*>& found)
{
    std::vector<juce::Component*> children;

    for (auto* c : parent.getChildren())
        if (c->isVisible() && (! isContainer || isReachable (*c)))
            children.push_back (c);

    // An explicit order of 0 means none and becomes the largest int, so orders 0, 2, 1 are met as
    // 1, 2, 0.
    const auto orderOf = [] (const juce::Component* c)
    {
        const auto explicitOrder = c->getExplicitFocusOrder();
        return std::make_tuple (explicitOrder > 0 ? explicitOrder : std::numeric_limits<int>::max(),
                                c->isAlwaysOnTop() ? 0 : 1, c->getY(), c->getX());
    };

    std::stable_sort (children.begin(), children.end(),
                      [&] (const juce::Component* a, const juce::Component* b) { return orderOf (a) < orderOf (b); });

    for (auto* c : children)
    {
        found.push_back (c);

        // A nested focus container is listed itself, but its contents belong to its own order.
        if (! c->isFocusContainer())
            collect (*c, false, found);
    }
}

std::vector<juce::Component*> ScreenReaderTraverser::getAllComponents (juce::Component* parent)
{
    std::vector<juce::Component*> found;

    if (parent != nullptr)
        collect (*parent, true, found);

    return found;
}

juce::Component* ScreenReaderTraverser::getDefaultComponent (juce::Component* parent)
{
    const auto all = getAllComponents (parent);
    return all.empty() ? nullptr : all.front();
}

juce::Component* ScreenReaderTraverser::step (juce::Component* current, int delta)
{
    if (current == nullptr)
        return nullptr;

    auto* container = current->getParentComponent();

    // Climbs to the nearest focus container, or to the topmost parent if there is none.
    while (container != nullptr && ! container->isFocusContainer() && container->getParentComponent() != nullptr)
        container = container->getParentComponent();

    const auto all = getAllComponents (container);
    const auto it = std::find (all.begin(), all.end(), current);

    if (it == all.end())
        return nullptr;

    // Signed arithmetic lets the step before the first entry become -1, which yields nullptr;
    // there is no wrapping round.
    const auto index = (std::ptrdiff_t) std::distance (all.begin(), it) + delta;
    return index >= 0 && index < (std::ptrdiff_t) all.size() ? all[(size_t) index] : nullptr;
}

juce::Component* ScreenReaderTraverser::getNextComponent (juce::Component* current)       { return step (current, 1); }
juce::Component* ScreenReaderTraverser::getPreviousComponent (juce::Component* current)   { return step (current, -1); }
