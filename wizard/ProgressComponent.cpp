/*
 * Keeps the progress box current while a phase occupies the message thread, by storing the value
 * and then letting the message loop run.
 */
#include "wizard/MainContentComponent.h"

MainContentComponent::ProgressComponent::ProgressComponent() = default;
MainContentComponent::ProgressComponent::~ProgressComponent() = default;

void MainContentComponent::ProgressComponent::setProgress (float p)
{
    setVisible (p < 1.0f);
    progress = p;
    repaint();

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    // Clicks and other messages are handled inside this call, so callers must expect state such as
    // a quit request to change across it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

juce::String MainContentComponent::ProgressComponent::getText() const
{
    // Rounded down, so 0.999 still reads 99%.
    return juce::String ((int) std::floor (progress * 100.0f)) + "%" + "\n\n" + statusLine;
}

void MainContentComponent::ProgressComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (juce::Colour (0xffffffff));
    g.setColour (juce::Colour (0xffd3d3d3));
    // With w 200 and progress 0.25 the bar is 200 - 150 = 50 wide; jmin stops a negative progress
    // from giving a negative width.
    g.fillRect (0.0f, 0.0f, w - juce::jmin (w, (1.0f - progress) * w), h);
    g.setColour (juce::Colour (0xff000000));
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);
    g.drawFittedText (getText(), 10, 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20),
                      juce::Justification::centred, 1000, 1.0f);
}
