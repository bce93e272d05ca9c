// pluginsetup-pack: turns a product folder (or a ready ZIP) into the payload the installer embeds.
#include "productzip/ZipBuilder.h"

#include <iostream>

namespace
{
    void printUsage()
    {
        std::cout << "Usage: pluginsetup-pack [--zip OUT.zip] [--asm OUT.S] PRODUCT\n"
                     "\n"
                     "PRODUCT is a product folder (metaData/, VST 32bit/, ..., ContentLibrary/) or a ready .zip.\n"
                     "  --zip OUT.zip   write the archive the installer embeds\n"
                     "  --asm OUT.S     write the assembler source that embeds OUT.zip as 1,000,000-byte pieces\n"
                     "  --help          show this text\n";
    }

    int fail (const juce::String& message)
    {
        std::cerr << "pluginsetup-pack: " << message << std::endl;
        return 1;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String zipOut, asmOut, product;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--help" || args[i] == "-h")
        {
            printUsage();
            return 0;
        }

        if ((args[i] == "--zip" || args[i] == "--asm") && i + 1 < args.size())
        {
            auto& destination = args[i] == "--zip" ? zipOut : asmOut;
            destination = args[i + 1];
            ++i;
        }
        else if (args[i].startsWith ("-"))
            return fail ("unknown option " + args[i]);
        else if (product.isEmpty())
            product = args[i];
        else
            return fail ("more than one product given");
    }

    if (product.isEmpty())
    {
        printUsage();
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto source = cwd.getChildFile (product);
    auto zip = zipOut.isNotEmpty() ? cwd.getChildFile (zipOut) : juce::File();
    juce::String error;

    if (source.isDirectory())
    {
        if (zip == juce::File())
            return fail ("--zip is needed to pack a folder");

        if (! zipProductFolder (source, zip, error))
            return fail (error);
    }
    else if (source.existsAsFile() && source.hasFileExtension ("zip"))
    {
        if (zip == juce::File())
            zip = source;
        else if (zip != source && ! source.copyFileTo (zip))
            return fail ("cannot write " + zip.getFullPathName());
    }
    else
    {
        return fail ("the product " + source.getFullPathName() + " is neither a folder nor a .zip file");
    }

    if (asmOut.isNotEmpty() && ! writePayloadAssembly (zip, cwd.getChildFile (asmOut), 1000000, error))
        return fail (error);

    return 0;
}
