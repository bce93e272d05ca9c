#pragma once

#include <juce_core/juce_core.h>

/** One stored piece of the payload archive, as laid out in the program image. */
struct PayloadPiece
{
    const void* data;
    size_t size;
};

/** The ordered pieces whose concatenation is the payload ZIP. */
struct PayloadPieces
{
    const PayloadPiece* pieces = nullptr;
    int count = 0;
};

/** The pieces compiled into this executable (the build's embedded product). */
PayloadPieces getEmbeddedPayloadPieces();

/** Size of every stored piece but the last. */
constexpr size_t payloadPieceSize = 1000000;
