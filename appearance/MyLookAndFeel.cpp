/*
 * Styles the message boxes and holds the embedded typeface. JUCE first asks createAlertWindow for
 * a laid-out box, which is enlarged here, and later calls drawAlertBox at each repaint. The
 * colours set in the constructor are what that painting finds, unless a window overrides them.
 */
#include "appearance/MyLookAndFeel.h"

MyLookAndFeel::MyLookAndFeel()
{
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xff000000));
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));

    boldItalicTypeface = juce::Typeface::createSystemTypefaceFor (RubikBoldItalic_goo_ttf,
                                                                  (size_t) RubikBoldItalic_goo_ttfSize);
}

MyLookAndFeel::~MyLookAndFeel()
{
    // Drops this object's reference only; a font still using the typeface keeps it alive.
    boldItalicTypeface = nullptr;
}

juce::AlertWindow* MyLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                     const juce::String& button1, const juce::String& button2,
                                                     const juce::String& button3, juce::MessageBoxIconType iconType,
                                                     int numButtons, juce::Component* associatedComponent)
{
    auto* window = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3,
                                                            iconType, numButtons, associatedComponent);

    // A little more room around the text, with the buttons moved to match.
    window->setBounds (window->getBounds().expanded (25));

    // The box grew by 50 in each direction, so 25 across keeps the buttons centred. A button at y
    // 150 in a box 200 high moves to 190 of 250: the space above it grows by 40, the space from
    // its top to the lower edge by 10.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setBounds (button->getBounds().translated (25, 40));

    return window;
}

void MyLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                  const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), 4.0f, 2.0f);

    // The background is filled one pixel inside the outline, so a thin border stays visible. The
    // clip also keeps the icon, which starts at negative coordinates, from painting over that
    // border.
    auto bounds = alert.getLocalBounds().reduced (1);
    bounds.setSize (juce::jmax (0, bounds.getWidth()), juce::jmax (0, bounds.getHeight()));
    g.reduceClipRegion (bounds);

    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), 4.0f);

    int iconSize = juce::jmin (130, bounds.getHeight() + 20);

    // Extra components or a third button need room, so the icon follows the text height: 40 pixels
    // of text give at most 90 instead of 130.
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    int iconSpace = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const char* glyph = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon ? "!"
                          : alert.getAlertType() == juce::MessageBoxIconType::InfoIcon    ? "i"
                                                                                            : "?";
        // Shifted up and left by a tenth of its size: 130 gives an origin of -13, -13, so the
        // glyph sits close to the corner.
        const juce::Rectangle<int> iconRect (iconSize / -10, iconSize / -10, iconSize, iconSize);

        juce::GlyphArrangement ga;
        ga.addFittedText (juce::Font ((float) iconSize * 0.9f, juce::Font::bold), glyph,
                          (float) iconRect.getX(), (float) iconRect.getY(),
                          (float) iconRect.getWidth(), (float) iconRect.getHeight(),
                          juce::Justification::centred, 1);

        juce::Path icon;
        ga.createPath (icon);
        g.setColour (alert.findColour (juce::AlertWindow::textColourId));
        g.fillPath (icon);

        iconSpace = iconSize;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // Text starts right of the icon, at x 131 for a 130 icon and at x 1 without one.
    textLayout.draw (g, juce::Rectangle<int> (bounds.getX() + iconSpace, 30, bounds.getWidth(),
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20).toFloat());
}

int MyLookAndFeel::getAlertBoxWindowFlags()
{
    // No title bar or drop shadow is requested, so the outline drawn above is the box's frame.
    return juce::ComponentPeer::windowAppearsOnTaskbar;
}
