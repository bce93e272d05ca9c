#include "payload/PayloadPieces.h"

// Emitted by the build's generated assembler file (see cmake/Payload.cmake).
extern "C"
{
    extern const PayloadPiece pluginSetupPayloadPieces[];
    extern const int pluginSetupPayloadPieceCount;
}

PayloadPieces getEmbeddedPayloadPieces()
{
    return { pluginSetupPayloadPieces, pluginSetupPayloadPieceCount };
}
