// Linked by scripts/bench with the object the embedding step assembles, to time that link:
// prints the number of pieces and the bytes they hold, and fails unless the link laid them back
// to back, as the installer reads them.
#include <cstddef>
#include <cstdio>

struct PayloadPiece
{
    const void* data;
    std::size_t size;
};

extern "C"
{
    extern const PayloadPiece pluginSetupPayloadPieces[];
    extern const int pluginSetupPayloadPieceCount;
}

int main()
{
    std::size_t total = 0;
    bool backToBack = true;

    for (int i = 0; i < pluginSetupPayloadPieceCount; ++i)
    {
        const auto& piece = pluginSetupPayloadPieces[i];
        backToBack = backToBack && (i == 0 || static_cast<const char*> (pluginSetupPayloadPieces[i - 1].data)
                                                  + pluginSetupPayloadPieces[i - 1].size == piece.data);
        total += piece.size;
    }

    std::printf ("%d pieces, %zu bytes, %s\n", pluginSetupPayloadPieceCount, total,
                 backToBack ? "back to back" : "NOT back to back");
    return backToBack ? 0 : 1;
}
