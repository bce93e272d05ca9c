/*
 * Runs the wizard's start against product zips whose metaData entries are missing, empty, not
 * decodable or unusual, and checks what the user and the caller see. Each test builds a zip, hands
 * it to a TestWizard and calls create(), after which the scripted dialogs, the platform's return
 * value and the wizard's own fields hold the outcome. Missing metadata is reported with a box and
 * an exit code, yet construction goes on to the end, with a substitute for the logo.
 */
#include <gtest/gtest.h>

#include "support/TestWizard.h"

namespace
{
    // Names in missing get no entry at all; names in empty get an entry without content. File
    // names are given without the folder.
    ZipBuilder productWithout (juce::StringArray missing, juce::StringArray empty = {})
    {
        const juce::StringArray names { "productName.txt", "FullName.txt", "productNameAdd.txt",
                                        "version.txt", "license.txt", "logo.svg" };
        // Values belong to the names above by position, so both lists must keep the same order and
        // length. FullName.txt is empty by default, which is a valid state and brings up no box.
        const juce::StringArray values { "Oskel", "", "Demo", "1.0.3", "Licence", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>" };
        ZipBuilder zip;
        zip.addFolder ("metaData");

        for (int i = 0; i < names.size(); ++i)
            if (! missing.contains (names[i]))
                zip.addFile ("metaData/" + names[i], empty.contains (names[i]) ? juce::String() : values[i]);

        zip.addFolder ("VST3 64bit");
        zip.addFile ("VST3 64bit/Oskel.vst3", juce::String ("binary"));
        return zip;
    }

    juce::StringArray messagesOf (const ScriptedDialogs& dialogs)
    {
        juce::StringArray m;
        for (auto& s : dialogs.shown)
        {
            // The title is checked here for every box shown, so the tests need to compare only the
            // messages.
            EXPECT_EQ (s.title, "Something went wrong");
            m.add (s.message);
        }
        return m;
    }
}

TEST (PackageMetadata, EachMissingEntryHasItsBoxAndExitCode)
{
    struct Case { const char* entry; bool asEmpty; const char* message; int code; };

    for (auto c : { Case { "productName.txt", false, "missing productName", 2000 },
                    Case { "productNameAdd.txt", false, "missing productNameAdd", 2001 },
                    Case { "version.txt", false, "missing version", 2002 },
                    Case { "version.txt", true, "missing version", 2002 },
                    Case { "license.txt", false, "missing licenseTxt", 2003 },
                    Case { "logo.svg", false, "missing logo", 2004 } })
    {
        // A case takes its entry away or leaves it there without content. For version.txt both
        // must end alike, with code 2002.
        TestWizard t (c.asEmpty ? productWithout ({}, { c.entry }) : productWithout ({ c.entry }));
        t.create();

        // Comparing with a list of one also rules out any further box.
        EXPECT_EQ (messagesOf (t.dialogs), juce::StringArray (c.message)) << c.entry;
        EXPECT_EQ (t.platform.returnValue, c.code) << c.entry;
        EXPECT_EQ (t.platform.quitRequests, 1) << c.entry;
        EXPECT_NE (t.inside->logo, nullptr);
    }
}

TEST (PackageMetadata, EmptyArchiveReportsFiveMissingEntriesInOrder)
{
    // The extra parentheses are needed: without them the line would declare a function named t
    // instead of creating a wizard.
    TestWizard t ((ZipBuilder()));
    t.create();

    EXPECT_EQ (messagesOf (t.dialogs), juce::StringArray ({ "missing productName", "missing productNameAdd", "missing version",
                                                           "missing licenseTxt", "missing logo" }));
    // Every box has its own code, and the one that remains is that of the last, the logo.
    EXPECT_EQ (t.platform.returnValue, 2004);

    // Construction carries on: the two rows that always exist are there, the logo is the substitute.
    EXPECT_EQ (t.inside->targets.size(), 2);
    EXPECT_NE (t.inside->logo, nullptr);
}

TEST (PackageMetadata, UndecodableLogoIsReplacedSilently)
{
    // The standard logo is left out first so that the zip does not hold two entries of the same
    // name.
    auto zip = productWithout ({ "logo.svg" });
    zip.addFile ("metaData/logo.svg", juce::String ("this is not an image"));
    TestWizard t (zip);
    t.create();

    EXPECT_TRUE (t.dialogs.shown.empty());
    EXPECT_EQ (t.platform.returnValue, 0);
    // The type tells the substitute from a decoded image, and the bounds below show that it has
    // something to draw.
    ASSERT_NE (dynamic_cast<juce::DrawablePath*> (t.inside->logo.get()), nullptr);
    EXPECT_FALSE (t.inside->logo->getDrawableBounds().isEmpty());
}

TEST (PackageMetadata, ValuesAreKeptAsStoredAndLogged)
{
    auto zip = productWithout ({ "productName.txt" });
    zip.addFile ("metaData/productName.txt", juce::String ("Oskel\n"));
    TestWizard t (zip);
    auto& w = t.create();

    EXPECT_EQ (w.productName, "Oskel\n");
    EXPECT_EQ (w.fullName, "Oskel\n");          // empty FullName.txt falls back to the product name
    EXPECT_EQ (w.productNameAdd, "Demo");
    EXPECT_EQ (w.version, "1.0.3");
    // The first line break belongs to the stored name, the second ends the log line. A trimmed
    // value would leave just one.
    EXPECT_TRUE (w.startupLog.contains ("FullName: Oskel\n\n"));
    EXPECT_TRUE (w.startupLog.contains ("Version: 1.0.3\nProductName: Oskel\n\nFullName: "));
    // The log opens with the archive's listing. FullName.txt comes right after the folder because
    // productName.txt, usually first, was added at the end here.
    EXPECT_TRUE (w.startupLog.startsWith ("metaData/\nmetaData/FullName.txt\n"));
    EXPECT_TRUE (w.startupLog.contains ("username:'" + juce::SystemStats::getLogonName() + "'\n"));
}
