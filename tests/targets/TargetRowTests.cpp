/*
 * Exercises the rows of an installer, from their names, layout and painting to the archive check,
 * the overlay and the remembered folder. Each test builds a Machine, whose temporary folders and
 * scripted message boxes take the place of the real system, and makes its rows with makeRow and
 * the machine's owner. A fresh row can already be asked for its names, ticked and painted, but the
 * destination folder and the overlay come with prepareTarget. Whatever that call depends on, such
 * as the settings file or the enabled state, is therefore set up before it. Results are read back
 * from the row and from the machine's dialogs, platform and log.
 */
#include "targets/TargetTestSupport.h"

using namespace target_test;
using R = juce::Rectangle<int>;

namespace
{
    // The answers expected from a row of one kind. The table below fills the fields by position,
    // and many neighbours are plain strings, so two swapped entries would still compile.
    struct Names
    {
        Kind kind;
        const char* displayName;
        // Expected while the row or a parent is disabled. The library has the same text in both
        // states, so its name must not gain the suffix.
        const char* disabledDisplayName;
        const char* formatName;
        bool is64Bit;
        const char* itemName;
        // Folder items end in a slash and single files do not. The archive check depends on that
        // difference.
        const char* archivePath;
        bool isFolderItem;
        const char* filePattern;
        bool hidesSettings;
        // The tail of both settings keys: VST_64 gives InstallLocation_Brume_VST_64 and, for the
        // legacy key, InstallLocation_VST_64. The legacy form carries no product name, so it is
        // the same key for every product.
        const char* settingsKeyName;
    };

    // Product "Brume", so that nothing can lean on the name of the demo product.
    const Names namesOfEveryKind[] =
    {
        { Kind::vst2_32, "VST 32bit", "VST 32bit (not enabled)", "VST", false, "Brume.dll", "VST 32bit/Brume.dll", false, "", false, "VST_32" },
        { Kind::vst2_64, "VST 64bit", "VST 64bit (not enabled)", "VST", true, "Brume.dll", "VST 64bit/Brume.dll", false, "", false, "VST_64" },
        { Kind::vst3_32, "VST3 32bit", "VST3 32bit (not enabled)", "VST3", false, "Brume.vst3", "VST3 32bit/Brume.vst3", false, "", false, "VST3_32" },
        { Kind::vst3_64, "VST3 64bit", "VST3 64bit (not enabled)", "VST3", true, "Brume.vst3", "VST3 64bit/Brume.vst3", false, "", false, "VST3_64" },
        { Kind::aax64, "AAX 64bit", "AAX 64bit (not enabled)", "AAX", true, "Brume.aaxplugin", "AAX/Brume.aaxplugin/", true, "", false, "AAX_64" },
        { Kind::library, "Brume Content Library", "Brume Content Library", "ContentLibrary", false, "Library.Brume", "ContentLibrary/", true,
          "*.oskel;*.oskel_relocated;*.txt", true, "ContentLibrary" },
    };

    /** Writes the machine-wide settings file with the given key/value pairs, as an earlier run left it. */
    void writeSettings (TestPlatform& platform, const juce::StringPairArray& values)
    {
        // A PROPERTIES root whose VALUE children carry name and val is the XML layout of
        // juce::PropertiesFile, so these tag and attribute names must stay exactly as they are.
        juce::XmlElement root ("PROPERTIES");

        for (auto& key : values.getAllKeys())
        {
            auto* e = root.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", values[key]);
        }

        const auto file = platform.commonAppData.getChildFile ("Wendral/PluginSetup/PluginSetup.settings");
        // A failed ASSERT returns from this function alone. The failure is reported, but the
        // calling test carries on without a settings file.
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (root.writeTo (file));
    }

    // Builds a single left press at the centre of c, in c's own coordinates. The press position
    // and the current position are the same and the last argument is false, so it does not count
    // as a drag.
    juce::MouseEvent clickIn (juce::Component& c)
    {
        const auto pos = c.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();

        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, 1, false);
    }

    // getComponentAt returns the deepest component under a point, which may be a child of the
    // chooser and not the chooser itself, so descendants count as hits too. A null c, meaning
    // nothing was hit, gives false.
    bool isInside (juce::Component* c, juce::Component& parent)
    {
        return c != nullptr && (c == &parent || parent.isParentOf (c));
    }

    /** What a row's own paint leaves in an image (children excluded), drawn four times
        enlarged so that text stems cover whole pixels. */
    struct Painted
    {
        static constexpr int scale = 4;

        // A row without size still gets an image of 4 x 4 pixels, because an image needs at least
        // one pixel each way. The image starts fully transparent, so the alpha found in it comes
        // from paint alone.
        explicit Painted (PluginLocationInstaller& row)
            : image (juce::Image::ARGB, juce::jmax (1, row.getWidth()) * scale, juce::jmax (1, row.getHeight()) * scale, true)
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            row.paint (g);
        }

        // Reads one pixel in from the corner of the 4 x 4 block that stands for a row pixel. For
        // (384, 122) in a 385 x 123 row that is image pixel (1537, 489), still inside the 1540 x
        // 492 image.
        int alphaAt (int x, int y) const    { return image.getPixelAt (x * scale + 1, y * scale + 1).getAlpha(); }

        /** The box (in row pixels, rounded outwards) of every pixel more opaque than threshold. */
        R inkBounds (int threshold) const
        {
            // Only the outer bounds are wanted, so the pixels are added without the cost of
            // merging them.
            juce::RectangleList<int> ink;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() > threshold)
                        ink.addWithoutMerging ({ x, y, 1, 1 });

            const auto b = ink.getBounds();
            // Left and top round down by integer division, while right and bottom round up by
            // adding 3 first. Ink from image pixel 141 up to 150 becomes row pixels 35 to 38. With
            // no ink the result is an empty rectangle, which callers test with isEmpty.
            return b.isEmpty() ? R() : R::leftTopRightBottom (b.getX() / scale, b.getY() / scale,
                                                              (b.getRight() + scale - 1) / scale,
                                                              (b.getBottom() + scale - 1) / scale);
        }

        int maxAlpha() const
        {
            int m = 0;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    m = juce::jmax (m, (int) image.getPixelAt (x, y).getAlpha());

            return m;
        }

        juce::Image image;
    };

    constexpr int background = 0x40;      // the tile's translucent white
    constexpr int inkThreshold = 0x70;    // clearly above the background: text
}

//==============================================================================
TEST (TargetRow, NamesArchivePathsAndSettingsKeysOfEveryKind)
{
    // The rows in this test are queried but never prepared, so all the names have to be right
    // straight after construction.
    Machine m (makeProductZip(), "Brume");

    for (auto& n : namesOfEveryKind)
    {
        SCOPED_TRACE (kindName (n.kind));
        auto row = makeRow (m.owner, n.kind);

        EXPECT_EQ (row->getDisplayName(), n.displayName);
        EXPECT_EQ (row->getFormatName(), n.formatName);
        EXPECT_EQ (row->is64Bit(), n.is64Bit);
        EXPECT_EQ (row->getItemName(), n.itemName);
        EXPECT_EQ (row->getArchivePath(), n.archivePath);
        EXPECT_EQ (row->isFolderItem(), n.isFolderItem);
        EXPECT_EQ (row->getFilePattern(), n.filePattern);
        EXPECT_EQ (row->shouldHideSettings(), n.hidesSettings);
        EXPECT_EQ (row->getSettingsKeyName(), n.settingsKeyName);
        EXPECT_EQ (row->getInstallLocationKey(), juce::String ("InstallLocation_Brume_") + n.settingsKeyName);
        EXPECT_EQ (row->getLegacyInstallLocationKey(), juce::String ("InstallLocation_") + n.settingsKeyName);

        // Disabled directly, and disabled through a parent.
        row->setEnabled (false);
        EXPECT_EQ (row->getDisplayName(), n.disabledDisplayName);
        row->setEnabled (true);

        // The page disables the row without touching the row's own flag, so enabling the page
        // again is enough to bring the normal name back.
        juce::Component page;
        page.addAndMakeVisible (*row);
        page.setEnabled (false);
        EXPECT_EQ (row->getDisplayName(), n.disabledDisplayName);
        page.setEnabled (true);
        EXPECT_EQ (row->getDisplayName(), n.displayName);
        // The page does not own the row, which belongs to the unique_ptr, so the row is detached
        // before either is destroyed.
        page.removeChildComponent (row.get());
    }
}

TEST (TargetRow, NewRowIsTickedWithoutFolderStatusOrOverlay)
{
    Machine m;

    // One plug-in and the library, as the library is the kind that hides its settings. Before
    // preparation both have to look alike.
    for (auto kind : { Kind::vst2_64, Kind::library })
    {
        SCOPED_TRACE (kindName (kind));
        auto row = makeRow (m.owner, kind);

        EXPECT_TRUE (row->isTargetEnabled());
        EXPECT_TRUE (row->getInstallToggle().getToggleState());
        EXPECT_FALSE (row->getInstallToggle().getWantsKeyboardFocus());
        EXPECT_EQ (row->getInstallToggle().findColour (juce::ToggleButton::textColourId), juce::Colour (0xffffffff));
        EXPECT_TRUE (row->getStatusText().isEmpty());
        EXPECT_EQ (row->getDestinationFolder(), juce::File());
        EXPECT_TRUE (row->getRememberedLocation().isEmpty());

        // Chooser below the toggle; the overlay waits for prepareTarget.
        ASSERT_EQ (row->getNumChildComponents(), 2);
        EXPECT_EQ (row->getChildComponent (0), &row->getFolderChooser());
        EXPECT_EQ (row->getChildComponent (1), &row->getInstallToggle());
        EXPECT_TRUE (row->getFolderChooser().isVisible());
        EXPECT_TRUE (row->getInstallToggle().isVisible());
        // The overlay object already exists and can be asked for, but it has no parent yet.
        EXPECT_EQ (row->getHideSettings().getParentComponent(), nullptr);

        // The chooser's drop-down lists folders but cannot be typed into.
        auto* box = dynamic_cast<juce::ComboBox*> (row->getFolderChooser().getChildComponent (0));
        // The cast relies on the drop-down being the chooser's first child. If that changes, the
        // test stops here and does not dereference null.
        ASSERT_NE (box, nullptr);
        EXPECT_FALSE (box->isTextEditable());
    }
}

// isTargetEnabled reports the tick and not the component's enabled state: a disabled row can still
// be ticked, and enabling a row does not tick it.
TEST (TargetRow, TickingIsIndependentOfEnablement)
{
    Machine m;
    auto row = makeRow (m.owner, Kind::vst3_64);

    row->setEnabled (false);
    EXPECT_TRUE (row->isTargetEnabled());

    // No listener is told of this change, so the row has to notice the new state without a
    // notification.
    row->getInstallToggle().setToggleState (false, juce::dontSendNotification);
    row->setEnabled (true);
    EXPECT_FALSE (row->isTargetEnabled());
}

//==============================================================================
TEST (TargetRow, LayoutOfToggleChooserAndOverlay)
{
    struct Case { int w, h; R toggle, chooser; };

    // The row is split into thirds of its height, rounded outwards. At height 40 the toggle ends
    // at 13.3, rounded up to 14. The bottom third starts at 26.7, rounded down to 26, so the
    // chooser with its 5 pixel margin starts at 31 and keeps 40 - 26 - 10 = 4 pixels. In a row
    // narrower than 5 pixels the toggle's left edge stops at the row's width, while the chooser
    // stays at 5 with no width.
    const Case cases[] =
    {
        { 385, 123, { 5, 0, 380, 41 }, { 5, 87, 375, 31 } },     // the tile in the 800 x 600 window
        { 0, 0, { 0, 0, 0, 0 }, { 5, 5, 0, 0 } },
        { 3, 2, { 3, 0, 0, 1 }, { 5, 6, 0, 0 } },
        { 12, 1, { 5, 0, 7, 1 }, { 5, 5, 2, 0 } },
        { 800, 600, { 5, 0, 795, 200 }, { 5, 405, 790, 190 } },
        { 100, 40, { 5, 0, 95, 14 }, { 5, 31, 90, 4 } },
    };

    Machine m;
    auto row = makeRow (m.owner, Kind::library);
    // Preparing first makes the overlay a child of the row, so each setSize below has to lay it
    // out together with the chooser. Of the six kinds, the library is the one with an overlay.
    row->prepareTarget();

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        row->setSize (c.w, c.h);

        EXPECT_EQ (row->getInstallToggle().getBounds(), c.toggle);
        EXPECT_EQ (row->getFolderChooser().getBounds(), c.chooser);
        EXPECT_EQ (row->getHideSettings().getBounds(), c.chooser);
    }
}

TEST (TargetRow, NoSizeGivesAnyChildNegativeBounds)
{
    Machine m;
    auto row = makeRow (m.owner, Kind::library);
    row->prepareTarget();

    // The sizes lie on both sides of the margins. A width of 9, for example, is one pixel less
    // than the chooser's two margins of 5.
    for (int w : { 0, 1, 4, 5, 9, 10, 11, 29, 30, 31, 60, 385 })
    {
        for (int h : { 0, 1, 2, 3, 5, 10, 15, 16, 30, 123 })
        {
            row->setSize (w, h);

            // The lambda calls itself to reach children of children, such as the chooser's
            // drop-down. It needs a named std::function for that, as a lambda held in auto cannot
            // refer to itself.
            std::function<void (juce::Component&)> check = [&] (juce::Component& c)
            {
                EXPECT_GE (c.getWidth(), 0) << w << " x " << h;
                EXPECT_GE (c.getHeight(), 0) << w << " x " << h;

                for (auto* child : c.getChildren())
                    check (*child);
            };

            check (*row);
        }
    }
}

//==============================================================================
TEST (TargetRow, StatusTextIsDrawnLeftAlignedAndCentredInTheMiddleBand)
{
    Machine m;
    auto row = makeRow (m.owner, Kind::vst3_64);
    row->setSize (385, 123);
    // The middle third runs from 41 to 82; less 5 at top and bottom it is 46 to 77, so 31 high.
    // Across, 35 pixels are left free on the left and 5 on the right: 385 - 40 = 345.
    const R band (35, 46, 345, 31);

    {
        // Nothing yet: a translucent white tile and no text.
        Painted p (*row);
        EXPECT_EQ (p.maxAlpha(), background);
        EXPECT_EQ (p.alphaAt (0, 0), background);
        EXPECT_EQ (p.alphaAt (384, 122), background);
    }

    row->markFinished();
    EXPECT_EQ (row->getStatusText(), "finished");

    // Painted is a snapshot taken in its constructor, so the changed status needs a new one.
    Painted p (*row);
    const auto ink = p.inkBounds (inkThreshold);

    ASSERT_FALSE (ink.isEmpty());
    EXPECT_TRUE (band.contains (ink)) << ink.toString();
    // The 3 pixels leave room for the small gap that a font puts before its first letter.
    EXPECT_LE (ink.getX(), band.getX() + 3) << ink.toString();                                // left-aligned
    EXPECT_NEAR (ink.getCentreY(), band.getCentreY(), 4) << ink.toString();                    // vertically centred
    EXPECT_LT (ink.getHeight(), 20) << ink.toString();                                         // one line
    EXPECT_GE (p.maxAlpha(), 0xf0);                                                             // opaque white text
    EXPECT_EQ (p.alphaAt (0, 0), background);

    // A disabled row draws everything at half opacity.
    row->setEnabled (false);
    Painted dimmed (*row);
    EXPECT_NEAR (dimmed.alphaAt (0, 0), background / 2, 2);
    // Half of fully opaque is 0x80, which holds only if tile and text are dimmed together as one
    // picture. Dimmed one by one, text of 128 over a tile of 32 would come to about 144 and miss
    // the tolerance.
    EXPECT_NEAR (dimmed.maxAlpha(), 0x80, 3);

    // The threshold is halved along with the opacity: 56 still lies between the dimmed tile at 32
    // and the dimmed text at 128.
    const auto dimmedInk = dimmed.inkBounds (inkThreshold / 2);
    EXPECT_FALSE (dimmedInk.isEmpty());
    EXPECT_TRUE (ink.expanded (1).contains (dimmedInk)) << dimmedInk.toString();
}

// At height 30 the middle third is 10 pixels, and its two margins of 5 use them up. At width 40
// the side margins of 35 and 5 do the same. The status is set throughout, so a missing text can
// only come from the size.
TEST (TargetRow, RowWithoutRoomForTheBandPaintsNoText)
{
    Machine m;
    auto row = makeRow (m.owner, Kind::vst2_32);
    row->markFinished();

    // No size at all; too short for a band; too narrow for one.
    for (auto size : { R (0, 0, 0, 0), R (0, 0, 385, 30), R (0, 0, 40, 123) })
    {
        row->setSize (size.getWidth(), size.getHeight());
        Painted p (*row);
        // Not an exact match, because a row without any size may leave the image fully
        // transparent.
        EXPECT_LE (p.maxAlpha(), background) << size.toString();
    }

    // The full-sized tile does draw it.
    row->setSize (385, 123);
    // The counter-check: the same row with the same status does paint text once there is room, so
    // the loop above did not pass merely for want of a status.
    EXPECT_GT (Painted (*row).maxAlpha(), background);
}

//==============================================================================
TEST (TargetRow, PreparationShowsFolderAndFixesToggleText)
{
    Machine m;
    auto row = makeRow (m.owner, Kind::vst3_64);
    // Disabled before prepareTarget, because that call copies the current display name into the
    // toggle.
    row->setEnabled (false);
    row->prepareTarget();

    // With nothing remembered and no earlier copy on the machine, the row falls back to its
    // default folder below the 64-bit program files.
    const auto expected = m.programFiles64.getChildFile ("Common Files/VST3/Wendral");
    EXPECT_EQ (row->getDestinationFolder(), expected);
    EXPECT_TRUE (row->getFolderChooser().getRecentlyUsedFilenames().contains (expected.getFullPathName()));
    EXPECT_EQ (row->getInstallFile(), expected.getChildFile ("Oskel.vst3"));
    EXPECT_EQ (row->getInstallToggle().getButtonText(), "VST3 64bit (not enabled)");

    // The text is not recomputed when the row is enabled later.
    row->setEnabled (true);
    EXPECT_EQ (row->getInstallToggle().getButtonText(), "VST3 64bit (not enabled)");
    EXPECT_TRUE (m.dialogs.shown.empty());
    EXPECT_EQ (m.platform.quitRequests, 0);
}

TEST (TargetRow, ArchiveCheckMatchesFilesExactlyAndFoldersByPrefix)
{
    struct Case
    {
        const char* name;
        Kind kind;
        juce::StringArray folders, files;
        bool passes;
    };

    // A single file must equal an entry exactly, case included. A folder item passes if an entry
    // starts with its path and closing slash: an empty folder entry does, as folder names end in a
    // slash in the archive, but a file called AAX/Oskel.aaxplugin does not. The same slash keeps
    // ContentLibraryOld from passing as ContentLibrary.
    const Case cases[] =
    {
        { "file present", Kind::vst3_64, { "VST3 64bit" }, { "VST3 64bit/Oskel.vst3" }, true },
        { "file in other case", Kind::vst3_64, { "VST3 64bit" }, { "VST3 64bit/oskel.vst3" }, false },
        { "file only as a folder", Kind::vst3_64, { "VST3 64bit", "VST3 64bit/Oskel.vst3" }, { "VST3 64bit/Oskel.vst3/Inner.bin" }, false },
        { "file only as a prefix", Kind::vst3_64, {}, { "VST3 64bit/Oskel.vst3.old" }, false },
        { "other bitness only", Kind::vst2_32, { "VST 64bit" }, { "VST 64bit/Oskel.dll" }, false },
        { "VST2 32-bit present", Kind::vst2_32, {}, { "VST 32bit/Oskel.dll" }, true },
        { "bundle without a folder entry", Kind::aax64, {}, { "AAX/Oskel.aaxplugin/desktop.ini" }, true },
        { "bundle as an empty folder entry", Kind::aax64, { "AAX", "AAX/Oskel.aaxplugin" }, {}, true },
        { "bundle only as a file", Kind::aax64, { "AAX" }, { "AAX/Oskel.aaxplugin" }, false },
        { "bundle in other case", Kind::aax64, {}, { "aax/Oskel.aaxplugin/desktop.ini" }, false },
        { "library present", Kind::library, {}, { "ContentLibrary/Room.oskel" }, true },
        { "library under a longer name", Kind::library, {}, { "ContentLibraryOld/Room.oskel" }, false },
        { "library in other case", Kind::library, {}, { "contentlibrary/Room.oskel" }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ZipBuilder zip;
        // The archive's expected contents as the error box shows them, one entry to a line. It is
        // filled in step with the zip, folders first, because the box has to list the entries in
        // the same order.
        juce::String listing;

        for (auto& f : c.folders)
        {
            zip.addFolder (f);
            listing << f << "/\n";
        }

        for (auto& f : c.files)
        {
            zip.addFile (f, juce::String ("data"));
            listing << f << "\n";
        }

        // A new machine for each case, so that boxes, return value and quit requests start from
        // nothing.
        Machine m (zip);
        auto row = makeRow (m.owner, c.kind);
        row->prepareTarget();

        // The row is set up either way.
        EXPECT_EQ (row->getInstallToggle().getButtonText(), row->getDisplayName());
        EXPECT_NE (row->getDestinationFolder(), juce::File());

        if (c.passes)
        {
            EXPECT_TRUE (m.dialogs.shown.empty());
            EXPECT_EQ (m.platform.returnValue, 0);
            EXPECT_EQ (m.platform.quitRequests, 0);
            continue;
        }

        // Stops the test if the count is wrong, as the next line takes the first element.
        ASSERT_EQ (m.dialogs.shown.size(), 1u);
        const auto& box = m.dialogs.shown[0];
        EXPECT_EQ (box.kind, ScriptedDialogs::Kind::message);
        EXPECT_EQ (box.icon, Dialogs::Icon::info);
        EXPECT_EQ (box.title, "Internal Error");
        EXPECT_EQ (box.buttons, juce::StringArray ("OK"));
        EXPECT_EQ (box.message, "Please contact support:\n\npath not found:\n" + row->getArchivePath()
                                    + "\n\nzip content:\n" + listing);
        // A failed check sets the exit code to 3000 and asks to quit exactly once, after the box;
        // a passing one leaves both at 0.
        EXPECT_EQ (m.platform.returnValue, 3000);
        EXPECT_EQ (m.platform.quitRequests, 1);
    }
}

TEST (TargetRow, EveryRowOfTheCompleteProductPassesTheArchiveCheck)
{
    Machine m;

    for (auto kind : { Kind::library, Kind::vst2_32, Kind::vst2_64, Kind::vst3_32, Kind::vst3_64, Kind::aax64 })
    {
        SCOPED_TRACE (kindName (kind));
        // The row is a temporary and is gone at the end of the statement. The machine is shared by
        // all six, so the two checks after the loop cover every kind at once.
        makeRow (m.owner, kind)->prepareTarget();
    }

    EXPECT_TRUE (m.dialogs.shown.empty());
    EXPECT_EQ (m.platform.quitRequests, 0);
}

//==============================================================================
namespace
{
    /** Records, with every box, whether the overlay was still in place while the box was up. */
    struct OverlayWatchingDialogs : public ScriptedDialogs
    {
        void showMessageBox (Dialogs::Icon icon, const juce::String& title,
                             const juce::String& message, const juce::String& button) override
        {
            // Noted before the call is passed on, so it shows the state at the moment the box
            // opens. Without an overlay to watch it records false.
            overlayVisibleDuringBox.push_back (overlay != nullptr && overlay->isVisible());
            ScriptedDialogs::showMessageBox (icon, title, message, button);
        }

        // Not owned. The test points it at the row's overlay before the click.
        juce::Component* overlay = nullptr;
        std::vector<bool> overlayVisibleDuringBox;
    };
}

TEST (TargetRow, OverlayCoversTheLibraryChooserUntilClickedAndAcknowledged)
{
    Machine m;
    // Declared after m, whose own scripted dialogs already exist. The box is expected to arrive
    // here, and m.dialogs is checked at the end to have stayed empty.
    OverlayWatchingDialogs dialogs;

    auto row = makeRow (m.owner, Kind::library);
    row->setSize (385, 123);
    // getComponentAt finds nothing in an invisible component, and a row that was not added to a
    // parent has to be shown by hand.
    row->setVisible (true);
    row->prepareTarget();

    auto& overlay = row->getHideSettings();
    auto& chooser = row->getFolderChooser();
    dialogs.overlay = &overlay;

    ASSERT_EQ (overlay.getParentComponent(), row.get());
    EXPECT_TRUE (overlay.isVisible());
    // The row got its size before prepareTarget and is not resized afterwards, so preparation
    // itself has to place the overlay over the chooser.
    EXPECT_EQ (overlay.getBounds(), chooser.getBounds());

    // It lies above the chooser, so a click on the chooser lands on the overlay.
    const auto chooserCentre = chooser.getBounds().getCentre();
    EXPECT_EQ (row->getComponentAt (chooserCentre), &overlay);

    // Calls the handler directly, so no window or message loop is needed. The scripted box is
    // answered within this call, and the results can be checked straight after it.
    overlay.mouseDown (clickIn (overlay));

    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].kind, ScriptedDialogs::Kind::message);
    EXPECT_EQ (dialogs.shown[0].icon, Dialogs::Icon::info);
    EXPECT_EQ (dialogs.shown[0].title, "Please note:");
    EXPECT_EQ (dialogs.shown[0].message, "It's not recommended to change the default installation folder.");
    EXPECT_EQ (dialogs.shown[0].buttons, juce::StringArray ("OK"));
    ASSERT_EQ (dialogs.overlayVisibleDuringBox.size(), 1u);
    EXPECT_TRUE (dialogs.overlayVisibleDuringBox[0]) << "the overlay went before the box was acknowledged";

    // Gone for good: the next click reaches the chooser.
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_TRUE (isInside (row->getComponentAt (chooserCentre), chooser));
    EXPECT_TRUE (m.dialogs.shown.empty());
}

// Here the row sits on a page with a real window, so the overlay counts as showing, unlike in the
// test before, and can be animated. It must still be hidden as soon as mouseDown returns, without
// waiting for an animation to end.
TEST (TargetRow, OverlayFadesOutOfAShowingTile)
{
    Machine m;
    juce::Component page;
    page.setSize (400, 130);
    page.setOpaque (true);
    page.addToDesktop (0);
    page.setVisible (true);

    auto row = makeRow (m.owner, Kind::library);
    page.addAndMakeVisible (*row);
    row->setBounds (5, 5, 385, 123);
    row->prepareTarget();

    auto& overlay = row->getHideSettings();
    ASSERT_TRUE (overlay.isShowing());

    overlay.mouseDown (clickIn (overlay));

    EXPECT_EQ (m.dialogs.titles(), juce::StringArray ("Please note:"));
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_TRUE (isInside (row->getComponentAt (row->getFolderChooser().getBounds().getCentre()), row->getFolderChooser()));

    // Ends any fade still running before the row and the page are destroyed.
    m.owner.getAnimator().cancelAllAnimations (true);
    page.removeChildComponent (row.get());
}

TEST (TargetRow, PlugInRowsHaveNoOverlay)
{
    Machine m;

    for (auto kind : { Kind::vst2_32, Kind::vst2_64, Kind::vst3_32, Kind::vst3_64, Kind::aax64 })
    {
        SCOPED_TRACE (kindName (kind));
        auto row = makeRow (m.owner, kind);
        row->setSize (385, 123);
        row->setVisible (true);
        row->prepareTarget();

        EXPECT_EQ (row->getHideSettings().getParentComponent(), nullptr);
        EXPECT_TRUE (isInside (row->getComponentAt (row->getFolderChooser().getBounds().getCentre()), row->getFolderChooser()));
    }

    EXPECT_TRUE (m.dialogs.shown.empty());
}

//==============================================================================
TEST (TargetRow, RememberedFolderComesFromCurrentKeyElseLegacyKey)
{
    struct Case
    {
        const char* name;
        juce::StringPairArray settings;     // values are folder names below the temporary root
        const char* expected;               // folder name, or "" for none
        juce::String logged = {};           // the refusal logged, with the folder's name for its path
    };

    auto pairs = [] (std::initializer_list<std::pair<const char*, const char*>> list)
    {
        // Passing false makes the keys case-sensitive, so the lower-case key of one case is kept
        // as written.
        juce::StringPairArray a (false);

        for (auto& p : list)
            a.set (p.first, p.second);

        return a;
    };

    // The row under test is the 64-bit VST2 one, so only its current key and its legacy key may
    // count. The lower-case case shows that the lookup itself ignores case.
    const Case cases[] =
    {
        { "both keys", pairs ({ { "InstallLocation_Oskel_VST_64", "Current" }, { "InstallLocation_VST_64", "Legacy" } }), "Current" },
        { "legacy key only", pairs ({ { "InstallLocation_VST_64", "Legacy" } }), "Legacy" },
        { "empty current key", pairs ({ { "InstallLocation_Oskel_VST_64", "" }, { "InstallLocation_VST_64", "Legacy" } }), "Legacy" },
        { "current key in lower case", pairs ({ { "installlocation_oskel_vst_64", "Current" }, { "InstallLocation_VST_64", "Legacy" } }), "Current" },
        { "another product's key", pairs ({ { "InstallLocation_Brume_VST_64", "Other" } }), "" },
        { "another target's keys", pairs ({ { "InstallLocation_Oskel_VST_32", "Other" }, { "InstallLocation_VST3_64", "Other" } }), "" },
        { "no settings", pairs ({}), "" },

        // The legacy key stands in only for an empty current key, never for a refused one, and
        // is not even read beside a current one.
        { "current key's folder gone", pairs ({ { "InstallLocation_Oskel_VST_64", "Gone" }, { "InstallLocation_VST_64", "Legacy" } }),
          "", "Remembered folder ignored, no such folder: Gone" },
        { "current key's folder a link", pairs ({ { "InstallLocation_Oskel_VST_64", "Linked" }, { "InstallLocation_VST_64", "Legacy" } }),
          "", "Remembered folder ignored, a link: Linked" },
        { "stale legacy key beside a current one", pairs ({ { "InstallLocation_Oskel_VST_64", "Current" }, { "InstallLocation_VST_64", "Gone" } }),
          "Current" },
        { "stale legacy key alone", pairs ({ { "InstallLocation_VST_64", "Gone" } }),
          "", "Remembered folder ignored, no such folder: Gone" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Machine m;

        // Gone is left out on purpose: the cases that name it need a folder that does not exist.
        for (auto folder : { "Current", "Legacy", "Other" })
            ASSERT_TRUE (m.platform.root.getChildFile (folder).createDirectory().wasOk());

        // The link leads to an existing folder, so a refusal can only be about the link and not
        // about a missing target.
        ASSERT_TRUE (m.platform.root.getChildFile ("Legacy").createSymbolicLink (m.platform.root.getChildFile ("Linked"), true));

       #if JUCE_LINUX
        // Another user's link, which the installer does not follow.
        if (::lchown (m.platform.root.getChildFile ("Linked").getFullPathName().toRawUTF8(), 1234, 1234) != 0)
            GTEST_SKIP() << "cannot change owners here";
       #endif

        juce::StringPairArray settings;

        // An empty value has to stay empty. As a child path it would give the temporary root
        // itself, which exists and would count as a remembered folder.
        for (auto& key : c.settings.getAllKeys())
            settings.set (key, c.settings[key].isEmpty() ? juce::String()
                                                         : m.platform.root.getChildFile (c.settings[key]).getFullPathName());

        // The settings and the log hook are both in place before the row is made, so nothing it
        // reads or logs is missed.
        writeSettings (m.platform, settings);
        m.owner.properties.log = [&m] (const juce::String& line) { m.owner.appendLog (line); };     // as the wizard does

        auto row = makeRow (m.owner, Kind::vst2_64);
        row->prepareTarget();

        const juce::String expectedFolder (c.expected);
        const auto remembered = expectedFolder.isEmpty() ? juce::String()
                                                         : m.platform.root.getChildFile (expectedFolder).getFullPathName();
        EXPECT_EQ (row->getRememberedLocation(), remembered);

        // An existing remembered folder without an earlier copy still beats the default folder.
        EXPECT_EQ (row->getDestinationFolder(),
                   remembered.isEmpty() ? m.programFiles64.getChildFile ("VSTPlugins/Wendral") : juce::File (remembered));

        // Splits the expected line at its last colon: "no such folder: Gone" gives Gone, which is
        // then replaced by its full path, as the real line names the whole path. A case without a
        // logged text expects an empty log, so any stray line fails as well.
        const auto named = c.logged.fromLastOccurrenceOf (": ", false, false);
        EXPECT_EQ (m.owner.log, c.logged.isEmpty() ? juce::StringArray()
                                                   : juce::StringArray { c.logged.upToLastOccurrenceOf (": ", true, false)
                                                                         + m.platform.root.getChildFile (named).getFullPathName() });
    }
}

TEST (TargetRow, LibraryGoesToTheProductDataFolderWhateverWasRemembered)
{
    Machine m;
    // The folder exists, so it is a valid remembered place; the row reports it as remembered and
    // still installs elsewhere.
    const auto old = m.platform.root.getChildFile ("Old Library Place");
    ASSERT_TRUE (old.createDirectory().wasOk());
    writeSettings (m.platform, [&]
    {
        juce::StringPairArray s;
        s.set ("InstallLocation_Oskel_ContentLibrary", old.getFullPathName());
        return s;
    }());

    auto row = makeRow (m.owner, Kind::library);
    row->prepareTarget();

    const auto productFolder = m.platform.commonAppData.getChildFile ("Wendral/Oskel");
    EXPECT_EQ (row->getRememberedLocation(), old.getFullPathName());
    EXPECT_EQ (row->getDestinationFolder(), productFolder);
    EXPECT_EQ (row->getInstallFile(), productFolder.getChildFile ("Library.Oskel"));
    EXPECT_EQ (row->getInstallToggle().getButtonText(), "Oskel Content Library");
    // Preparation only chooses the folder and does not create it.
    EXPECT_FALSE (productFolder.exists());
    EXPECT_TRUE (m.dialogs.shown.empty());
}
