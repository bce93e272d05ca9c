// Linked by scripts/bench with the object the embedding step assembles, to time that link:
// prints the number of pieces and the bytes they hold.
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

    for (int i = 0; i < pluginSetupPayloadPieceCount; ++i)
        total += pluginSetupPayloadPieces[i].size;

    std::printf ("%d pieces, %zu bytes\n", pluginSetupPayloadPieceCount, total);
    return 0;
}
