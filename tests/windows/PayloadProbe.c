/* A minimal Windows program that links the payload assembler file on its own, so that
   scripts/test-windows can check a payload of several pieces on both architectures without a
   full cross build. */
#include <stddef.h>
#include <windows.h>

struct Piece { const void* data; size_t size; };
extern const struct Piece pluginSetupPayloadPieces[];
extern const int pluginSetupPayloadPieceCount;

int WINAPI WinMain (HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void) instance; (void) previous; (void) commandLine; (void) show;
    return (int) pluginSetupPayloadPieces[0].size + pluginSetupPayloadPieceCount;
}
