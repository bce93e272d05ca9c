#include "payload/PackageMetadata.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"

namespace PackageMetadata
{

static void reportMissing (const juce::String& message, int exitCode)
{
    Dialogs::getCurrent().showMessageBox (juce::MessageBoxIconType::InfoIcon, "Something went wrong", message, {});
    exitWithCode (exitCode);
}

juce::String readRequired (const PayloadArchive& archive, const juce::String& entryName,
                           const juce::String& message, int exitCode)
{
    auto value = archive.readEntryAsText (entryName);

    if (value.isEmpty())
        reportMissing (message, exitCode);

    return value;
}

std::unique_ptr<juce::Drawable> createSubstituteLogo (const juce::String& fullName, juce::Typeface::Ptr typeface)
{
    juce::Font font (typeface);
    font.setHeight (30.0f);

    juce::GlyphArrangement glyphs;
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

    if (! found)
        reportMissing ("missing logo", 2004);

    return logo;
}

} // namespace PackageMetadata
