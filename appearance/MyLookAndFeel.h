#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

extern "C"
{
    /** The Rubik Bold Italic TrueType file, compiled into the program image. */
    extern const char RubikBoldItalic_goo_ttf[];
    extern const int RubikBoldItalic_goo_ttfSize;
}

/** The installer's look: JUCE's classic V3 look with its own message boxes, a few colours,
    and the typeface used for the substitute logo. */
class MyLookAndFeel : public juce::LookAndFeel_V3
{
public:
    MyLookAndFeel();
    ~MyLookAndFeel() override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                       const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout) override;

    int getAlertBoxWindowFlags() override;

    juce::Typeface::Ptr boldItalicTypeface;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLookAndFeel)
};
