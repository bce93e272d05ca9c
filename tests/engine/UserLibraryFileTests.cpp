// The user's own files in the content library, of every type the library's files have, at any
// depth: an update and an uninstall delete only what the installer recorded as put there and
// that is still as it was; a library installed before there was a record keeps the earlier rule
// once; a record that cannot be trusted proves nothing.

#include "StagedUpdateSupport.h"
#include "engine/InstalledFiles.h"

#if JUCE_LINUX
 #include <unistd.h>
#endif

using namespace staged_update_test;

namespace
{
    /** The user's files of the library's own types (the walk finds and the log names them). */
    const juce::StringArray userFilesOfLibraryTypes { "My notes.txt", "My own room.oskel", "My IRs/custom.oskel" };

    /** A file of the product that the user changed: version 2 does not have it. */
    const juce::String changedProductFile ("Old.oskel_relocated"), changedText ("edited by the user");

    enum class Pass { update, uninstall };

    struct UserLibraryFileTest : public StagedUpdateTest
    {
        TargetWork library = describeProductTargets (platform.root)[0];
        juce::File item = library.getInstallFile();

        void SetUp() override
        {
            ASSERT_TRUE (install (v1, { library }).completed);
            log.clear();
        }

        void addUserFiles (bool andChangeAProductFile)
        {
            StagedUpdateTest::addUserFiles (item);

            if (andChangeAProductFile)
            {
                item.setReadOnly (false, false);
                writeText (item.getChildFile (changedProductFile), changedText);
                item.setReadOnly (true, false);     // as the installer left it: no other user may write there
            }
        }

        void expectUserFilesAsTheyWere()    { StagedUpdateTest::expectUserFilesAsTheyWere (item); }

        PassResult run (Pass pass)
        {
            listener.outcomes.clear();
            return pass == Pass::update ? install (v2, { library }) : uninstall (v1, { library });
        }

        juce::File listFile() const     { return InstalledFiles::getListFile (item); }
    };

    struct PassCase : public UserLibraryFileTest, public ::testing::WithParamInterface<Pass> {};

    std::string passName (const ::testing::TestParamInfo<Pass>& info)
    {
        return info.param == Pass::update ? "update" : "uninstall";
    }
}

//==============================================================================
TEST_P (PassCase, UserFilesOfEveryTypeAndAChangedProductFileStayAndAreNamedInTheLog)
{
    addUserFiles (true);
    const auto result = run (GetParam());

    ASSERT_TRUE (result.completed);
    EXPECT_EQ (listener.outcomes[0], StepOutcome::finished);
    expectUserFilesAsTheyWere();
    EXPECT_EQ (item.getChildFile (changedProductFile).loadFileAsString(), changedText);

    for (auto& name : userFilesOfLibraryTypes)
        EXPECT_TRUE (log.contains ("Kept, not installed by this installer: " + item.getChildFile (name).getFullPathName()))
            << name << "\n" << log.joinIntoString ("\n");

    EXPECT_TRUE (log.contains ("Kept, changed since it was installed: " + item.getChildFile (changedProductFile).getFullPathName()));

    // The product's own files are the new version's, or gone.
    auto expected = userFiles;
    expected.add (changedProductFile);

    if (GetParam() == Pass::update)
    {
        for (auto& [rel, data] : filesOf (v2.archive, library))
        {
            expected.add (rel.replaceCharacter ('\\', '/'));
            EXPECT_EQ (fileData (item.getChildFile (rel)), data) << rel;
        }
    }

    expected.sort (true);
    EXPECT_EQ (filesBelow (item), expected);
}

TEST_P (PassCase, ProductFilesTheNewVersionLacksGoWhenUnchanged)
{
    addUserFiles (false);
    ASSERT_TRUE (run (GetParam()).completed);
    EXPECT_EQ (listener.outcomes[0], StepOutcome::finished);

    EXPECT_FALSE (item.getChildFile (changedProductFile).exists());

    if (GetParam() == Pass::uninstall)
    {
        EXPECT_EQ (filesBelow (item), userFiles) << "every file of the product is gone";
    }

    expectUserFilesAsTheyWere();
}

INSTANTIATE_TEST_SUITE_P (Passes, PassCase, ::testing::Values (Pass::update, Pass::uninstall), passName);

//==============================================================================
TEST_F (UserLibraryFileTest, AProductFileTheUserChangedIsNotReplacedAndTheLibraryNotReportedWhole)
{
    item.setReadOnly (false, false);
    writeText (item.getChildFile ("Room.oskel"), changedText);
    item.setReadOnly (true, false);
    ASSERT_TRUE (install (v2, { library }).completed);

    EXPECT_EQ (item.getChildFile ("Room.oskel").loadFileAsString(), changedText);
    EXPECT_EQ (listener.outcomes[0], StepOutcome::partlyInstalled) << "the library is not the new version whole";
    EXPECT_TRUE (log.contains ("Kept, not replaced: " + item.getChildFile ("Room.oskel").getFullPathName()));
    EXPECT_EQ (fileData (item.getChildFile ("Hall.oskel")), entryData (v2.archive, "ContentLibrary/Hall.oskel"));
}

TEST_F (UserLibraryFileTest, ALibraryInstalledBeforeTheListFollowsTheEarlierRuleOnceAndGetsAList)
{
    ASSERT_TRUE (listFile().existsAsFile()) << "an installation records what it put there";
    ASSERT_TRUE (listFile().deleteFile());
    addUserFiles (false);

    // The earlier rule, this once: every file of the library's types that version 2 lacks goes.
    ASSERT_TRUE (install (v2, { library }).completed);
    EXPECT_EQ (listener.outcomes[0], StepOutcome::finished);
    EXPECT_EQ (filesBelow (item), (juce::StringArray { "Hall.oskel", "My Room.wav", "Plates/Plate.oskel", "ReadMe.txt",
                                                       "Room.oskel", "Spring.oskel" }));
    EXPECT_TRUE (listFile().existsAsFile()) << "the update leaves a list";

    // From then on the list decides.
    addUserFiles (false);
    ASSERT_TRUE (uninstall (v2, { library }).completed);
    EXPECT_EQ (filesBelow (item), userFiles);
    expectUserFilesAsTheyWere();
}

TEST_F (UserLibraryFileTest, WhatAnUninstallLeftIsTheUsersAtTheNextInstallation)
{
    addUserFiles (false);
    ASSERT_TRUE (uninstall (v1, { library }).completed);
    ASSERT_EQ (filesBelow (item), userFiles);

    listener.outcomes.clear();
    ASSERT_TRUE (install (v1, { library }).completed);
    EXPECT_EQ (listener.outcomes[0], StepOutcome::finished);
    expectUserFilesAsTheyWere();
}

TEST_F (UserLibraryFileTest, EachLibraryFolderOfEachProductHasAListOfItsOwn)
{
    auto elsewhere = library;
    elsewhere.destinationFolder = platform.root.getChildFile ("Other disk/Libraries");
    auto otherProduct = library;
    otherProduct.itemName = "Library.Other";

    const auto here = InstalledFiles::getListFile (item);
    EXPECT_NE (InstalledFiles::getListFile (elsewhere.getInstallFile()), here);
    EXPECT_NE (InstalledFiles::getListFile (otherProduct.getInstallFile()), here);
    EXPECT_TRUE (here.isAChildOf (platform.commonAppData));

    // The second folder's list (of version 2, without the file version 1 had) is not the first's.
    ASSERT_TRUE (install (v2, { elsewhere }).completed);
    ASSERT_TRUE (InstalledFiles::getListFile (elsewhere.getInstallFile()).existsAsFile());
    addUserFiles (false);
    ASSERT_TRUE (install (v2, { library }).completed);
    expectUserFilesAsTheyWere();
    EXPECT_FALSE (item.getChildFile (changedProductFile).exists());
}

//==============================================================================
namespace
{
    /** A list the installer did not write, or that others could have changed since. */
    struct UntrustedList
    {
        const char* name;
        std::function<void (UserLibraryFileTest&, const juce::File& list)> plant;
        const char* why;           // as the log says it
    };

    inline void PrintTo (const UntrustedList& c, std::ostream* os)    { *os << c.name; }

    /** A list that claims every file of the library, the user's as they are now included. */
    void writeListClaimingEverything (UserLibraryFileTest& t)
    {
        auto claims = InstalledFiles::readFor (t.item, [] (const juce::String&) {});
        ASSERT_EQ (claims.getSource(), InstalledFiles::Source::listed);

        for (const auto& f : t.item.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            claims.addAsItIs (t.item, f);

        ASSERT_TRUE (claims.writeFor (t.item, [] (const juce::String&) {}));
    }

    const UntrustedList untrustedLists[] =
    {
        { "malformed",
          [] (auto&, auto& list) { ASSERT_TRUE (list.replaceWithText ("PluginSetup installed files 1\n12 zz My notes.txt\n")); },
          "it is malformed" },
        { "a link to a list elsewhere",
          [] (auto& t, auto& list)
          {
              writeListClaimingEverything (t);
              const auto planted = t.platform.root.getChildFile ("planted.list");
              ASSERT_TRUE (list.moveFileTo (planted));
              ASSERT_TRUE (planted.createSymbolicLink (list, true));
          },
          "it lies behind a link" },
        { "another user's file",
          [] (auto& t, auto& list)
          {
              writeListClaimingEverything (t);
             #if JUCE_LINUX
              ASSERT_EQ (::chown (list.getFullPathName().toRawUTF8(), 65534, 65534), 0);
             #endif
          },
          "other users can change it" },
        { "in a folder every user can change",
          [] (auto& t, auto& list)
          {
              writeListClaimingEverything (t);
             #if JUCE_LINUX
              ASSERT_EQ (::chmod (list.getParentDirectory().getFullPathName().toRawUTF8(), 0777), 0);
             #endif
          },
          "other users can change it" },
    };

    struct UntrustedListTest : public UserLibraryFileTest,
                               public ::testing::WithParamInterface<std::tuple<UntrustedList, Pass>> {};

    std::string untrustedName (const ::testing::TestParamInfo<std::tuple<UntrustedList, Pass>>& info)
    {
        auto name = juce::String (std::get<0> (info.param).name) + " " + (std::get<1> (info.param) == Pass::update ? "update" : "uninstall");
        return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ").replaceCharacter (' ', '_').toStdString();
    }
}

// Without a list to trust no old file is provably the installer's: none is deleted or replaced
// (the user's files, and the product's with them, stay), and the library is not reported as
// updated or removed whole.
TEST_P (UntrustedListTest, ProvesNothingAndNothingOldGoes)
{
   #if JUCE_LINUX
    if (::geteuid() != 0 && juce::String (std::get<0> (GetParam()).name) == "another user's file")
        GTEST_SKIP() << "only root can give a file to another user";
   #endif

    const auto pass = std::get<1> (GetParam());
    addUserFiles (false);
    std::get<0> (GetParam()).plant (*this, listFile());
    ASSERT_FALSE (HasFatalFailure());
    const auto before = snapshot (item);

    ASSERT_TRUE (run (pass).completed);

    EXPECT_TRUE (log.contains ("List of installed files not used, " + juce::String (std::get<0> (GetParam()).why)
                                 + ": " + listFile().getFullPathName())) << log.joinIntoString ("\n");
    expectUserFilesAsTheyWere();
    // An update has put what is new beside them: the library is partly new, and not reported as done.
    EXPECT_EQ (listener.outcomes[0], pass == Pass::update ? StepOutcome::partlyInstalled : StepOutcome::notInstalled);

    // Every old file is where it was; an update puts only what is new beside them.
    for (auto& [rel, what] : before)
    {
        if (what.startsWith ("file "))
        {
            EXPECT_EQ (item.getChildFile (rel).loadFileAsString(), what.substring (5)) << rel;
        }
    }

    if (pass == Pass::update)
    {
        EXPECT_EQ (fileData (item.getChildFile ("Spring.oskel")), entryData (v2.archive, "ContentLibrary/Spring.oskel"));
    }
}

INSTANTIATE_TEST_SUITE_P (Lists, UntrustedListTest,
                          ::testing::Combine (::testing::ValuesIn (untrustedLists), ::testing::Values (Pass::update, Pass::uninstall)),
                          untrustedName);
