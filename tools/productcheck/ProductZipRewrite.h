#pragma once

#include "productcheck/ProductCheck.h"

/** Rewrites a product ZIP made by another tool (a script, a CI step, Windows Explorer, macOS)
    into the form the installer needs, the form a product folder is zipped into: every folder its
    own entry ahead of its contents, names sorted, the same compression and fixed timestamps.
    macOS metadata (__MACOSX/, ._*, .DS_Store) is left out.

    What cannot be rewritten safely is refused and nothing is written: encrypted entries, ZIP64,
    names that could leave their folder, entries that do not read back whole, and names that
    would clash.

    An archive already in that form (as this packer writes it) is kept as it stands, byte for
    byte, without inflating its entries: whether they read back whole is left to the product
    check, which reads every entry to its end. */
namespace ProductZipRewrite
{
    struct Result
    {
        juce::Array<ProductCheck::Problem> problems;    // the refusals (errors) and what was left out (a warning)
        int foldersAdded = 0;
        int metadataLeftOut = 0;
        bool keptAsItStands = false;                    // the archive was in the form already

        bool wasRewritten() const;
    };

    Result rewrite (const juce::File& zipFile, const juce::File& outFile);

    /** True for the entries macOS adds to the archives it makes: __MACOSX/..., ._* and .DS_Store. */
    bool isMacMetadata (const juce::String& name);
}
