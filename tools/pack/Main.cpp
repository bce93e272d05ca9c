// pluginsetup-pack: checks a product folder (or a ready ZIP) and turns it into the payload the
// installer embeds.
#include "pack/PackCommand.h"

#include <juce_events/juce_events.h>
#include <iostream>
#include <unistd.h>

int main (int argc, char* argv[])
{
    // Decoding the logo builds drawables, which want the message manager to exist; no window
    // is opened, so no display is needed.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return PackCommand::run (args, std::cout, std::cerr, isatty (STDERR_FILENO) != 0);
}
