/*
 * Turns the archive's logo entry into a drawable, or draws the product's name when that fails, so
 * the caller gets a drawable either way.
 */
#include "wizard/ProductLogo.h"
#include "payload/PackageMetadata.h"

namespace ProductLogo
{

std::unique_ptr<juce::Drawable> createSubstituteLogo (const juce::String& fullName, juce::Typeface::Ptr typeface)
{
    juce::Font font (typeface);
    font.setHeight (30.0f);

    juce::GlyphArrangement glyphs;
    // The y given here is the baseline; at 30, equal to the font height, the letters stand below
    // the top edge.
    glyphs.addLineOfText (font, fullName, 0.0f, 30.0f);

    juce::Path outline;
    glyphs.createPath (outline);

    auto path = std::make_unique<juce::DrawablePath>();
    path->setPath (outline);
    path->setFill (juce::Colours::white);
    return path;
}

std::unique_ptr<juce::Drawable> readLogo (const PayloadArchive& archive, const juce::String& fullName,
                                          juce::Typeface::Ptr typeface)
{
    std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry ("metaData/logo.svg"));
    const bool found = stream != nullptr;
    std::unique_ptr<juce::Drawable> logo;

    if (found)
    {
        juce::MemoryOutputStream data (256);
        data.writeFromInputStream (*stream, -1);
        logo = juce::Drawable::createFromImageData (data.getData(), data.getDataSize());
    }

    if (logo == nullptr)
        logo = createSubstituteLogo (fullName, typeface);

    // Tests the entry, not the drawable: a logo that is present but cannot be decoded is replaced
    // without a report.
    if (! found)
        PackageMetadata::reportMissing ("missing logo", 2004);

    return logo;
}

} // namespace ProductLogo
