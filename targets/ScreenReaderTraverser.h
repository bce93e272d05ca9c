#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The order in which screen readers meet the components of a focus container: JUCE's own
    order (explicit focus order, always-on-top, top to bottom, left to right), but disabled
    components stay in it, as native controls that are not available do (a 64-bit row on a
    32-bit system, "Uninstall" with nothing installed). Keyboard focus is not affected.

    A subclass can keep the children of the container that the user cannot reach (covered by
    a page in front of them) out of the order. */
class ScreenReaderTraverser : public juce::ComponentTraverser
{
public:
    juce::Component* getDefaultComponent (juce::Component* parent) override;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

protected:
    /** Whether a visible child of the focus container is met at all (with what lies in it). */
    virtual bool isReachable (juce::Component& child);

private:
    void collect (juce::Component& parent, bool isContainer, std::vector<juce::Component*>& found);
    juce::Component* step (juce::Component* current, int delta);
};
