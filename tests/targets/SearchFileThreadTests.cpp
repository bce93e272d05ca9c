/*
 * Runs findFilesWithProgress over temporary folders and checks what it finds, what it returns and
 * how its progress window behaves. Plain cases compare the sorted results of a walk with tables of
 * patterns. For the window, a timer started before the walk ticks inside the modal loop that the
 * walk runs, records the window's state at each tick and may press Cancel; the test judges those
 * records once the walk has returned. The tests that need a walk lasting over a second depend on
 * ScopedLongWalk and are skipped when it is not active. The last test walks in a child process and
 * hands its verdict back as an exit code.
 */
#include "targets/TargetTestSupport.h"
#include "targets/SearchFileThread.h"
#include "support/LongWalk.h"

#if JUCE_LINUX || JUCE_MAC
 #include <unistd.h>
#endif

using namespace target_test;

namespace
{
    /** Files and folders of every sort that the walks below pick from. */
    const juce::StringArray sampleTree
    {
        "Room.OSKEL", "Hall.oskel", "MyRoom.oskel", "Room.oskel2", "Old.oskel_relocated", "ReadMe.txt", ".hidden.txt",
        "Sub/Deep.Oskel", "Sub/notes.TXT", "Sub/x.oskel.bak", "Sub/a.wav", "Sub/bb.wav", "Sub/Oskel.dll",
        "Sub/More/oskel.DLL", "Empty/", "Sub.oskel/"
    };

    struct Walk
    {
        juce::Array<juce::File> results;
        int count = -1;
        // Starts as true so that a walk which never writes the flag fails the checks that expect
        // false.
        bool cancelled = true;
    };

    Walk walk (const juce::File& folder, int whatToLookFor, bool recursive, const juce::String& pattern)
    {
        Walk w;
        w.count = findFilesWithProgress (w.results, whatToLookFor, folder, recursive, pattern, &w.cancelled);
        return w;
    }

    // Names are relative to folder, so the expected lists hold no temporary path. Entries before
    // index from are left out: with four results and from = 2, only those at 2 and 3 are named.
    juce::StringArray relativeNames (const juce::Array<juce::File>& files, const juce::File& folder, int from = 0)
    {
        juce::StringArray names;

        for (int i = from; i < files.size(); ++i)
            names.add (files[i].getRelativePathFrom (folder));

        // The order in which a walk meets entries is not part of what is tested. The sort respects
        // case, and sorted() has to use the same setting or equal sets would compare as different.
        names.sort (false);
        return names;
    }

    // Takes its argument by value, so the const tables of expected names can be passed in and stay
    // as they are.
    juce::StringArray sorted (juce::StringArray a)
    {
        a.sort (false);
        return a;
    }

    // Finds a window even if it is transparent or not modal, so after a walk it tells a window
    // that was destroyed from one that was merely left hidden.
    bool searchWindowExists (const juce::String& title)
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (juce::TopLevelWindow::getTopLevelWindow (i)->getName() == title)
                return true;

        return false;
    }

    /** Looks at the search window from inside its modal loop, at every tick of its own timer,
        and can act on it like a user. Started before the walk, so its first tick comes before
        the walk's own one-second timer. */
    class WindowWatcher : private juce::Timer
    {
    public:
        using Action = std::function<void (juce::AlertWindow&, WindowWatcher&)>;

        WindowWatcher (juce::String titleToWatch, int intervalMs, Action actionOnEachLook = {})
            : title (std::move (titleToWatch)), action (std::move (actionOnEachLook))
        {
            // Ticks arrive only while messages are being dispatched, which in these tests happens
            // inside the walk's modal loop. No lock is needed for the fields, as the test reads
            // them before or after that loop.
            startTimer (intervalMs);
        }

        ~WindowWatcher() override   { stopTimer(); }

        // Values copied at one tick, because the window itself is gone by the time the test
        // examines them.
        struct Look
        {
            float alpha;
            bool visible;
            int counter;        // the number the window shows, -1 before it shows one
            bool reachable;     // whether a screen reader meets the window
            juce::String spokenTitle, spokenDescription;
            juce::AccessibilityRole role;
        };

        // Looks at direct children only and returns null when none of them is a text button
        // reading "Cancel".
        static juce::TextButton* findCancelButton (juce::AlertWindow& w)
        {
            for (auto* child : w.getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child))
                    if (b->getButtonText() == "Cancel")
                        return b;

            return nullptr;
        }

        // Clicks at most once, however many ticks ask for it. If no button is found the flag stays
        // false, so a later tick tries again and a test can tell that Cancel was never pressed.
        void pressCancel (juce::AlertWindow& w)
        {
            if (cancelPressed)
                return;

            if (auto* b = findCancelButton (w))
            {
                cancelPressed = true;
                // The click is delivered later through the message queue, so further ticks may
                // still see the window open; the flag set above keeps them from clicking again.
                b->triggerClick();
            }
        }

        std::vector<Look> looks;
        // Counts every tick, including those that found no window, so an action can use it as a
        // time limit: 400 ticks at 50 ms are about 20 seconds.
        int ticks = 0;
        bool cancelPressed = false;
        bool sawOtherModalWindow = false;

    private:
        void timerCallback() override
        {
            ++ticks;
            auto* modal = juce::Component::getCurrentlyModalComponent();

            if (modal == nullptr)
                return;

            auto* w = dynamic_cast<juce::AlertWindow*> (modal);

            if (w == nullptr || w->getName() != title)
            {
                // Recorded rather than asserted here, so that the test decides whether a foreign
                // modal window matters.
                sawOtherModalWindow = true;
                return;
            }

            // The window's accessible description is its title, ". " and its message.
            const auto prefix = title + ". ";
            const auto description = w->getDescription();
            // For the title "T" and the description "T. 12" the prefix is "T. " and the rest reads
            // as 12. A description with nothing after the prefix gives -1, which keeps "no number
            // yet" apart from a shown 0.
            const int counter = description.startsWith (prefix) && description.length() > prefix.length()
                                  ? description.substring (prefix.length()).getIntValue() : -1;

            // A null handler means that screen readers cannot reach the window; the spoken fields
            // of the look then hold empty defaults.
            auto* handler = w->getAccessibilityHandler();
            looks.push_back ({ w->getAlpha(), w->isVisible(), counter, handler != nullptr,
                               handler != nullptr ? handler->getTitle() : juce::String(),
                               handler != nullptr ? handler->getDescription() : juce::String(),
                               handler != nullptr ? handler->getRole() : juce::AccessibilityRole::unspecified });

            // Runs after the look is stored, so an action can rely on looks.back() being the
            // present tick.
            if (action)
                action (*w, *this);
        }

        juce::String title;
        Action action;
    };

    // Has to equal the window's title character for character: the watcher recognises the window
    // by it and cuts the counter out of the description with it. The pattern goes in exactly as it
    // was passed to the walk.
    juce::String titleFor (const juce::String& pattern)
    {
        return "Search for previously installed " + pattern + ", please wait";
    }

    /** A temporary folder of its own, deleted without following the links inside it. */
    struct TempFolder
    {
        TempFolder()                { folder.createDirectory(); }
        ~TempFolder()               { folder.deleteRecursively (false); }

        // createTempFile only picks an unused name and creates nothing, hence the createDirectory
        // in the constructor.
        juce::File folder { juce::File::createTempFile ("pluginsetup-walk") };
    };
}

//==============================================================================
TEST (SearchFileThread, PatternsAreSplitAtSemicolonsAndCommasAndMatchedIgnoringCase)
{
    struct Case { const char* pattern; bool recursive; juce::StringArray expected; };

    // A pattern must match the whole name: "Room.oskel" leaves out MyRoom.oskel, and "*.oskel"
    // leaves out Room.oskel2 and x.oskel.bak. The folder Sub.oskel is never expected, since only
    // files are asked for. Patterns that are empty or made of separators alone find nothing,
    // rather than everything.
    const Case cases[] =
    {
        { "*.oskel;*.oskel_relocated;*.txt", true,
          { "Room.OSKEL", "Hall.oskel", "MyRoom.oskel", "Sub/Deep.Oskel", "Old.oskel_relocated", "ReadMe.txt", ".hidden.txt", "Sub/notes.TXT" } },
        { "*.txt,*.wav", true, { "ReadMe.txt", ".hidden.txt", "Sub/notes.TXT", "Sub/a.wav", "Sub/bb.wav" } },
        { " *.wav ; ;, ?.wav ", true, { "Sub/a.wav", "Sub/bb.wav" } },         // a.wav matches twice, is reported once
        { "?.wav", true, { "Sub/a.wav" } },
        { "Oskel.dll", true, { "Sub/Oskel.dll", "Sub/More/oskel.DLL" } },
        { "Room.oskel", true, { "Room.OSKEL" } },
        { "*.oskel", false, { "Room.OSKEL", "Hall.oskel", "MyRoom.oskel" } },
        { "*.wav", false, {} },
        { "", true, {} },
        { ";,", true, {} },
        { "*", true, { "Room.OSKEL", "Hall.oskel", "MyRoom.oskel", "Room.oskel2", "Old.oskel_relocated", "ReadMe.txt", ".hidden.txt",
                       "Sub/Deep.Oskel", "Sub/notes.TXT", "Sub/x.oskel.bak", "Sub/a.wav", "Sub/bb.wav", "Sub/Oskel.dll", "Sub/More/oskel.DLL" } },
    };

    TempFolder temp;
    const auto& root = temp.folder;
    makeTree (root, sampleTree);

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.pattern + "\"" + (c.recursive ? "" : " (not recursive)"));
        auto w = walk (root, juce::File::findFiles, c.recursive, c.pattern);

        EXPECT_EQ (relativeNames (w.results, root), sorted (c.expected));
        EXPECT_EQ (w.count, c.expected.size());
        EXPECT_FALSE (w.cancelled);
    }
}

TEST (SearchFileThread, DirectoriesAndFilesAreReportedSeparately)
{
    struct Case { int what; const char* pattern; bool recursive; juce::StringArray expected; };

    // The same name is used for files and for folders. A folder that matches is still entered: the
    // file search finds the Oskel.vst3 deep inside the folder A/Oskel.vst3. The last case finds
    // nothing because the only Oskel.vst3 directly in the root is a file.
    const Case cases[] =
    {
        { juce::File::findDirectories, "Oskel.vst3", true, { "A/Oskel.vst3", "B/Deep/OSKEL.vst3" } },
        { juce::File::findFiles, "Oskel.vst3", true, { "Oskel.vst3", "A/Oskel.vst3/Contents/x86_64-win/Oskel.vst3" } },
        { juce::File::findDirectories, "*", true,
          { "A", "A/Oskel.vst3", "A/Oskel.vst3/Contents", "A/Oskel.vst3/Contents/x86_64-win", "B", "B/Deep",
            "B/Deep/OSKEL.vst3", "Other", "Other/x" } },
        { juce::File::findDirectories, "*", false, { "A", "B", "Other" } },
        { juce::File::findFiles, "*", false, { "Oskel.vst3" } },
        { juce::File::findDirectories, "Oskel.vst3", false, {} },
    };

    TempFolder temp;
    const auto& root = temp.folder;
    makeTree (root, { "Oskel.vst3", "A/Oskel.vst3/Contents/x86_64-win/Oskel.vst3", "B/Deep/OSKEL.vst3/", "Other/x/" });

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what == juce::File::findFiles ? "files " : "folders ") + c.pattern
                      + (c.recursive ? "" : " (not recursive)"));
        auto w = walk (root, c.what, c.recursive, c.pattern);

        EXPECT_EQ (relativeNames (w.results, root), sorted (c.expected));
        EXPECT_EQ (w.count, c.expected.size());
    }
}

TEST (SearchFileThread, EntriesAlreadyInTheResultsStayAndAreNotCounted)
{
    TempFolder temp;
    const auto& root = temp.folder;
    makeTree (root, sampleTree);

    // The second entry is a file that the walk will find again. It must then be in the list twice,
    // which shows that hits are not checked against what the caller already had.
    const juce::File earlier[] = { root.getChildFile ("earlier one"), root.getChildFile ("Sub/a.wav") };
    juce::Array<juce::File> results (earlier, 2);
    bool cancelled = true;

    // Two earlier entries plus two hits make four results, but the return value counts the hits
    // alone.
    EXPECT_EQ (findFilesWithProgress (results, juce::File::findFiles, root, true, "*.wav", &cancelled), 2);
    EXPECT_FALSE (cancelled);
    ASSERT_EQ (results.size(), 4);
    EXPECT_EQ (results[0], earlier[0]);
    EXPECT_EQ (results[1], earlier[1]);
    EXPECT_EQ (relativeNames (results, root, 2), juce::StringArray ({ "Sub/a.wav", "Sub/bb.wav" }));

    // A second walk appends again, whatever is there already.
    EXPECT_EQ (findFilesWithProgress (results, juce::File::findFiles, root.getChildFile ("Sub"), false, "?.wav"), 1);
    ASSERT_EQ (results.size(), 5);
    EXPECT_EQ (results[4], root.getChildFile ("Sub/a.wav"));

    // A folder that does not exist yields nothing and leaves the results alone.
    EXPECT_EQ (findFilesWithProgress (results, juce::File::findFiles, root.getChildFile ("Missing"), true, "*"), 0);
    // A start that is a file instead of a folder is treated like a missing one.
    EXPECT_EQ (findFilesWithProgress (results, juce::File::findDirectories, root.getChildFile ("ReadMe.txt"), true, "*"), 0);
    EXPECT_EQ (results.size(), 5);
}

TEST (SearchFileThread, QuickWalkRunsModallyButNeverShowsItsWindow)
{
    TempFolder temp;
    const auto& root = temp.folder;
    makeTree (root, sampleTree);

    for (auto pattern : { "Oskel.dll", "*", "*.oskel;*.oskel_relocated;*.txt" })
    {
        SCOPED_TRACE (pattern);
        const auto title = titleFor (pattern);

        Walk w;
        {
            // These walks may last only milliseconds, so the watcher looks at every one; with no
            // look at all, the assertion below would fail instead of passing unproven.
            WindowWatcher watcher (title, 1);
            w = walk (root, juce::File::findFiles, true, pattern);

            // The window was there, modal and on screen, but fully transparent throughout.
            ASSERT_FALSE (watcher.looks.empty());
            EXPECT_FALSE (watcher.sawOtherModalWindow);

            for (auto& look : watcher.looks)
            {
                EXPECT_TRUE (look.visible);
                EXPECT_EQ (look.alpha, 0.0f);
            }
        }

        // Each of the patterns has matches in the tree, so a walk that ended early without
        // searching would not pass.
        EXPECT_GT (w.count, 0);
        EXPECT_FALSE (w.cancelled);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_FALSE (searchWindowExists (title));
    }
}

TEST (SearchFileThread, LongWalkShowsItsWindowAfterASecondAndEscapeDoesNotCancel)
{
    TempFolder temp;
    const auto start = temp.folder.getChildFile ("Long");
    ScopedLongWalk longWalk (start);

    if (! longWalk.isActive())
        GTEST_SKIP() << longWalk.whyNot;

    const auto title = titleFor ("Oskel.dll");

    // Each flag starts at the value that fails its check below, in case the action never gets as
    // far as setting it. The watcher's action refers to these locals, so they have to be declared
    // before it.
    bool escapeSent = false, oneButton = false, escapeIsAShortcut = true;
    int counterAtEscape = -1;

    WindowWatcher watcher (title, 50, [&] (juce::AlertWindow& window, WindowWatcher& self)
    {
        // Something is wrong if the window has not shown up long after its second: stop.
        if (self.ticks > 400)
            self.pressCancel (window);

        const auto& look = self.looks.back();

        if (look.alpha < 1.0f)
            return;

        if (! escapeSent)
        {
            auto* cancel = WindowWatcher::findCancelButton (window);
            oneButton = window.getNumButtons() == 1 && cancel != nullptr;
            // A missing button counts as a shortcut, so the later EXPECT_FALSE fails rather than
            // passing for want of a button.
            escapeIsAShortcut = cancel == nullptr || cancel->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey));

            // As the window does with a key press that none of its children wanted.
            static_cast<juce::Component&> (window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            escapeSent = true;
            // Remembered so that Cancel is pressed only after the counter has passed this number,
            // which proves that the walk went on after the escape key.
            counterAtEscape = look.counter;
            return;
        }

        // Let the walk go on for a while after the escape key, then cancel.
        if (look.counter > counterAtEscape && self.looks.size() >= 2 && self.ticks % 4 == 0)
            self.pressCancel (window);
    });

    juce::Array<juce::File> results;
    bool cancelled = false;
    const int count = findFilesWithProgress (results, juce::File::findFiles, start, true, "Oskel.dll", &cancelled);

    ASSERT_FALSE (watcher.looks.empty());
    EXPECT_EQ (watcher.looks.front().alpha, 0.0f) << "the window was not transparent at first";
    EXPECT_TRUE (escapeSent) << "the window never became visible";
    EXPECT_TRUE (oneButton);
    EXPECT_FALSE (escapeIsAShortcut);
    EXPECT_TRUE (watcher.cancelPressed) << "the walk ended before Cancel was pressed";
    EXPECT_TRUE (cancelled);
    EXPECT_EQ (count, 0);
    EXPECT_TRUE (results.isEmpty());

    // Once visible it stays visible, and its counter rises.
    int lastCounter = -1;
    bool visible = false, rose = false;

    for (auto& look : watcher.looks)
    {
        // Tested before the flag is updated: with alphas 0, 0, 1, 1 the third look sets the flag
        // and the fourth is the first one held to it.
        if (visible)
        {
            EXPECT_EQ (look.alpha, 1.0f);
        }

        visible = visible || look.alpha == 1.0f;

        // Screen readers meet the window as the eye does: as a dialog titled as it is, whose
        // description reads out its counter, and not while it is transparent.
        EXPECT_EQ (look.reachable, look.alpha == 1.0f);

        if (look.reachable)
        {
            EXPECT_EQ (look.role, juce::AccessibilityRole::dialogWindow);
            EXPECT_EQ (look.spokenTitle, title);

            if (look.counter >= 0)
            {
                EXPECT_EQ (look.spokenDescription, title + ". " + juce::String (look.counter));
            }
        }

        EXPECT_GE (look.counter, lastCounter);
        // The step from -1 to the first number shown does not count as a rise. Counters of -1, 0,
        // 0, 5 rise only at the 5.
        rose = rose || (lastCounter >= 0 && look.counter > lastCounter);
        lastCounter = look.counter;
    }

    EXPECT_TRUE (rose);
    EXPECT_FALSE (searchWindowExists (title));
}

TEST (SearchFileThread, CancelledWalkReturnsWhatItFoundSoFar)
{
    TempFolder temp;
    const auto start = temp.folder.getChildFile ("Long");
    ScopedLongWalk longWalk (start);

    if (! longWalk.isActive())
        GTEST_SKIP() << longWalk.whyNot;

    // The files found have names in lower case, so this walk also depends on matching that ignores
    // case.
    const auto title = titleFor ("ENTRY*");

    WindowWatcher watcher (title, 20, [] (juce::AlertWindow& window, WindowWatcher& self)
    {
        // Cancel as soon as the window counts an entry (every entry of this walk is a hit).
        if (self.looks.back().counter >= 1 || self.ticks > 2000)
            self.pressCancel (window);
    });

    const juce::File earlier ("/earlier/entry");
    juce::Array<juce::File> results;
    results.add (earlier);
    bool cancelled = false;

    const int count = findFilesWithProgress (results, juce::File::findFiles, start, true, "ENTRY*", &cancelled);

    EXPECT_TRUE (watcher.cancelPressed);
    EXPECT_TRUE (cancelled);
    EXPECT_GE (count, 1);
    // Cancelling must keep the hits and the count in step: the one earlier entry plus the counted
    // hits are all that the list holds.
    ASSERT_EQ (results.size(), count + 1);
    EXPECT_EQ (results[0], earlier);

    for (int i = 1; i < results.size(); ++i)
        EXPECT_TRUE (results[i].getFileName().startsWith ("entry")) << results[i].getFullPathName();

    EXPECT_FALSE (searchWindowExists (title));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

//==============================================================================
#if JUCE_LINUX || JUCE_MAC
namespace
{
    /** Runs in a child process of its own: asks the application to quit, then walks. */
    [[noreturn]] void walkAfterQuitAndExit()
    {
        // A walk that never returns ends the child by the alarm: a failure, not a hang.
        alarm (60);

        const auto folder = juce::File::createTempFile ("pluginsetup-quit-walk");
        folder.createDirectory();

        for (auto name : { "a.txt", "Sub/b.TXT", "Sub/c.wav" })
        {
            folder.getChildFile (name).getParentDirectory().createDirectory();
            folder.getChildFile (name).replaceWithText ("x");
        }

        // Comes before the walk, so the walk starts its modal loop when the application has
        // already been told to quit.
        juce::MessageManager::getInstance()->stopDispatchLoop();

        juce::Array<juce::File> results;
        bool cancelled = true;
        // a.txt and Sub/b.TXT match and Sub/c.wav does not, so 2 is the complete result; a walk
        // cut short by the quit would return fewer or report itself as cancelled.
        const int count = findFilesWithProgress (results, juce::File::findFiles, folder, true, "*.txt", &cancelled);
        folder.deleteRecursively();

        // The code names the first check that failed: 1 for the count, 2 for the size of the list,
        // 3 for the cancelled flag, 0 for success. _Exit skips static destructors and exit
        // handlers, so no teardown after the quit can alter the code.
        std::_Exit (count != 2 ? 1 : results.size() != 2 ? 2 : cancelled ? 3 : 0);
    }
}

TEST (SearchFileThreadDeathTest, WalkStillReturnsOnceTheApplicationIsQuitting)
{
    // The quit stops every dispatch loop for good, so it is requested in a fresh process.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // Only a normal exit with code 0 passes; a child ended by the alarm's signal has no exit code
    // and fails.
    EXPECT_EXIT (walkAfterQuitAndExit(), ::testing::ExitedWithCode (0), "");
}
#endif
