// The installer's message boxes as the user sees them: built larger than the library's, with
// the buttons moved to match, a glyph for an icon, and no drop shadow.

#include <gtest/gtest.h>

#include "appearance/MyLookAndFeel.h"

namespace
{
    struct BoxCase
    {
        const char* name;
        juce::MessageBoxIconType icon;
        int numButtons;
        const char* message;
    };

    const BoxCase boxCases[] =
    {
        { "no icon, one button",         juce::MessageBoxIconType::NoIcon,       1, "" },
        { "information, one button",     juce::MessageBoxIconType::InfoIcon,     1, "missing version" },
        { "question, two buttons",       juce::MessageBoxIconType::QuestionIcon, 2, "Line one\nLine two\nLine three" },
        { "warning, three buttons",      juce::MessageBoxIconType::WarningIcon,  3, "Please close all running applications." },
    };

    /** Ours as the default look, as the application makes it: boxes take their colours from it. */
    struct OursAsDefault
    {
        OursAsDefault()     { juce::LookAndFeel::setDefaultLookAndFeel (&ours); }
        ~OursAsDefault()    { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        MyLookAndFeel ours;
    };

    std::unique_ptr<juce::AlertWindow> makeBox (juce::LookAndFeel& laf, const BoxCase& c)
    {
        return std::unique_ptr<juce::AlertWindow> (laf.createAlertWindow ("Title", c.message, "Retry", "Ignore", "Cancel",
                                                                          c.icon, c.numButtons, nullptr));
    }

    juce::Array<juce::Rectangle<int>> buttonBounds (juce::AlertWindow& box)
    {
        juce::Array<juce::Rectangle<int>> bounds;

        for (auto* child : box.getChildren())
            if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                bounds.add (child->getBounds());

        return bounds;
    }

    /** The box drawn by the look and feel alone (its own paint), white background. */
    juce::Image drawBox (MyLookAndFeel& laf, juce::AlertWindow& box)
    {
        juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics g (image);
        juce::TextLayout layout;
        juce::AttributedString text;
        text.append ("x", juce::Font (14.0f), juce::Colours::transparentBlack);     // no ink of its own
        layout.createLayout (text, 100.0f);
        laf.drawAlertBox (g, box, { 0, 0, box.getWidth(), 40 }, layout);
        return image;
    }

    /** The dark pixels in the square where the icon's glyph goes. */
    juce::Image iconArea (const juce::Image& image, int size)
    {
        juce::Image area (juce::Image::RGB, size, size, true);

        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                area.setPixelAt (x, y, image.getPixelAt (x, y).getBrightness() < 0.5f ? juce::Colours::black
                                                                                      : juce::Colours::white);

        return area;
    }

    int countDark (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;

        return n;
    }
}

TEST (LookAndFeel, BoxesAre50PixelsLargerWithTheirButtons25RightAnd40Down)
{
    OursAsDefault look;
    auto& ours = look.ours;
    juce::LookAndFeel_V3 library;

    for (const auto& c : boxCases)
    {
        SCOPED_TRACE (c.name);
        auto mine = makeBox (ours, c);
        auto theirs = makeBox (library, c);

        EXPECT_EQ (mine->getBounds(), theirs->getBounds().expanded (25));

        auto expected = buttonBounds (*theirs);
        for (auto& b : expected)
            b = b.translated (25, 40);

        EXPECT_EQ (buttonBounds (*mine), expected);
        EXPECT_EQ (buttonBounds (*mine).size(), c.numButtons);
    }
}

TEST (LookAndFeel, BoxesCastNoShadowAndShowOnTheTaskbar)
{
    MyLookAndFeel ours;
    juce::LookAndFeel_V3 library;

    EXPECT_EQ (ours.getAlertBoxWindowFlags(), 1);
    EXPECT_EQ (ours.getAlertBoxWindowFlags(), juce::ComponentPeer::windowAppearsOnTaskbar);
    EXPECT_EQ (library.getAlertBoxWindowFlags(), 257);     // what it replaces: with the drop shadow
}

TEST (LookAndFeel, EachIconIsItsGlyphInBlackInTheTopLeftCorner)
{
    OursAsDefault look;
    auto& ours = look.ours;
    const auto box = [&] (juce::MessageBoxIconType icon) { return makeBox (ours, { "", icon, 1, "m" }); };

    auto none = box (juce::MessageBoxIconType::NoIcon);
    const auto plain = drawBox (ours, *none);
    const int iconSize = juce::jmin (130, none->getHeight() - 2 + 20);
    const auto corner = juce::Rectangle<int> (2, 2, iconSize - 20, iconSize - 20);
    EXPECT_EQ (countDark (plain, corner), 0) << "no icon, no glyph";

    // The three glyphs: each drawn, each different, each the letter named.
    std::map<juce::String, juce::Image> drawn;

    for (auto [icon, glyph] : { std::pair { juce::MessageBoxIconType::WarningIcon, "!" },
                                std::pair { juce::MessageBoxIconType::InfoIcon, "i" },
                                std::pair { juce::MessageBoxIconType::QuestionIcon, "?" } })
    {
        auto b = box (icon);
        drawn[glyph] = iconArea (drawBox (ours, *b), iconSize);
        EXPECT_GT (countDark (drawn[glyph], corner), 50) << glyph;

        // The glyph alone, as large as the rule says, in the square above and left of the corner.
        juce::Image reference (juce::Image::ARGB, b->getWidth(), b->getHeight(), true);
        {
            juce::Graphics g (reference);
            g.fillAll (juce::Colours::white);
            g.setColour (juce::Colours::black);
            g.setFont (juce::Font ((float) iconSize * 0.9f, juce::Font::bold));
            g.drawFittedText (glyph, iconSize / -10, iconSize / -10, iconSize, iconSize, juce::Justification::centred, 1);
        }

        const auto expected = iconArea (reference, iconSize);
        int differing = 0;

        // Inside the border; edges differ by a pixel here and there (anti-aliasing): the shapes agree.
        for (int y = corner.getY(); y < iconSize; ++y)
            for (int x = corner.getX(); x < iconSize; ++x)
                differing += expected.getPixelAt (x, y) != drawn[glyph].getPixelAt (x, y) ? 1 : 0;

        EXPECT_LT (differing, countDark (expected, corner.withSize (iconSize - 2, iconSize - 2)) / 5) << glyph;
    }
}

TEST (LookAndFeel, ABoxWithThreeButtonsKeepsItsIconWithinTheTextAreaAnd50)
{
    OursAsDefault look;
    auto& ours = look.ours;
    auto b = makeBox (ours, { "", juce::MessageBoxIconType::InfoIcon, 3, "m" });
    ASSERT_GT (b->getHeight(), 60);

    // A text area of 10 pixels: the icon is at most 60 pixels, so nothing of it below that.
    juce::Image image (juce::Image::ARGB, b->getWidth(), b->getHeight(), true);
    {
        juce::Graphics g (image);
        juce::TextLayout layout;
        ours.drawAlertBox (g, *b, { 0, 0, b->getWidth(), 10 }, layout);
    }

    EXPECT_GT (countDark (image, { 2, 2, 50, 50 }), 20);
    EXPECT_EQ (countDark (image, { 2, 60, 100, b->getHeight() - 70 }), 0);
}
