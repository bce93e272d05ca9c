// pluginsetup-bench-product: writes a product folder of the shipped product's size and shape,
// the same bytes on every run, for the benchmarks.
//
//   pluginsetup-bench-product FOLDER [IMPULSE_RESPONSES [LENGTH_SCALE [RECORDING_MB]]]
//
// Packed with pluginsetup-pack it gives an archive of 96 entries and about 168 MB: a content
// library of impulse responses (decaying noise in 24-bit stereo, which deflate shrinks as
// little as it shrinks real recordings), five plug-in targets with binaries of plug-in size
// (VST2 and VST3 in 32 and 64 bits, an AAX bundle with both), the metadata and the two notes
// at the archive's root. The packer adds every folder as an entry of its own. The library holds
// 60 impulse responses of 6.5 to 12.6 s unless told otherwise; at length scale 1 each adds about
// 2.35 MB to the archive. 140 of three times that length make a product of about 1 GB whose
// library still has no more files than an uninstallation removes (150). With RECORDING_MB the
// library also holds one long recording of that many megabytes, uncompressed (takes like the
// impulse responses, back to back), for a pass over one entry far larger than any read-ahead:
// 700 MB of it with 60 responses at length scale 4 pack to about 1.12 GB.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    namespace fs = std::filesystem;

    const char* const productName = "Oskel";

    /** A small, fast generator whose sequence depends only on its seed. */
    class Random
    {
    public:
        explicit Random (uint64_t seed) : state (seed) {}

        uint64_t next() noexcept
        {
            uint64_t z = (state += 0x9e3779b97f4a7c15ull);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            return z ^ (z >> 31);
        }

        /** Uniform in [-1, 1). */
        double nextSigned() noexcept   { return (double) (next() >> 11) * (2.0 / 9007199254740992.0) - 1.0; }

        int nextInt (int limit) noexcept   { return (int) (next() % (uint64_t) limit); }

    private:
        uint64_t state;
    };

    bool write (const fs::path& file, const std::vector<unsigned char>& bytes)
    {
        fs::create_directories (file.parent_path());
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
        return out.good();
    }

    bool write (const fs::path& file, const std::string& text)
    {
        return write (file, std::vector<unsigned char> (text.begin(), text.end()));
    }

    void put16 (std::vector<unsigned char>& b, uint32_t v)  { b.push_back ((unsigned char) v); b.push_back ((unsigned char) (v >> 8)); }
    void put32 (std::vector<unsigned char>& b, uint32_t v)  { put16 (b, v & 0xffff); put16 (b, v >> 16); }
    void putTag (std::vector<unsigned char>& b, const char* tag) { b.insert (b.end(), tag, tag + 4); }

    const int sampleRate = 48000, channels = 2, bytesPerSample = 3;

    /** The 44 bytes of a stereo 24-bit, 48 kHz WAV header before dataBytes of samples. */
    std::vector<unsigned char> makeWavHeader (uint32_t dataBytes)
    {
        std::vector<unsigned char> b;
        b.reserve (44);
        putTag (b, "RIFF"); put32 (b, 36 + dataBytes); putTag (b, "WAVE");
        putTag (b, "fmt "); put32 (b, 16); put16 (b, 1); put16 (b, (uint32_t) channels); put32 (b, (uint32_t) sampleRate);
        put32 (b, (uint32_t) (sampleRate * channels * bytesPerSample)); put16 (b, (uint32_t) (channels * bytesPerSample)); put16 (b, 24);
        putTag (b, "data"); put32 (b, dataBytes);
        return b;
    }

    /** A room's response: an exponentially decaying burst of noise over a noise floor, the way
        a recorded impulse response looks to a compressor. */
    void appendDecayingNoise (std::vector<unsigned char>& b, uint64_t seed, uint32_t frames, double decaySeconds)
    {
        Random random (seed);
        const double fullScale = 8388607.0;
        const double floorLevel = std::pow (10.0, -66.0 / 20.0);     // the recording's own noise
        const double perFrame = std::exp (-1.0 / (decaySeconds * sampleRate));
        double envelope = 0.9;

        for (uint32_t i = 0; i < frames; ++i, envelope *= perFrame)
        {
            for (int c = 0; c < channels; ++c)
            {
                const auto level = envelope + floorLevel;
                const auto sample = (int32_t) std::lround (random.nextSigned() * level * fullScale);
                const auto u = (uint32_t) sample;
                b.push_back ((unsigned char) u);
                b.push_back ((unsigned char) (u >> 8));
                b.push_back ((unsigned char) (u >> 16));
            }
        }
    }

    /** A stereo 24-bit, 48 kHz WAV image of one impulse response. */
    std::vector<unsigned char> makeImpulseResponse (uint64_t seed, double seconds, double decaySeconds)
    {
        const auto frames = (uint32_t) (seconds * sampleRate);
        const auto dataBytes = frames * (uint32_t) (channels * bytesPerSample);
        auto b = makeWavHeader (dataBytes);
        b.reserve (dataBytes + 44);
        appendDecayingNoise (b, seed, frames, decaySeconds);
        return b;
    }

    /** One long WAV of dataBytes (rounded down to whole frames): takes of 6.55 to 12.6 s, each
        a response of its own, back to back, so that deflate shrinks it as much as the library's
        single responses. Written take by take, so that it is never held whole in memory. */
    bool writeLongRecording (const fs::path& file, uint64_t dataBytes)
    {
        const auto frameBytes = (uint32_t) (channels * bytesPerSample);
        const auto frames = (uint32_t) (dataBytes / frameBytes);

        fs::create_directories (file.parent_path());
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        const auto header = makeWavHeader (frames * frameBytes);
        out.write (reinterpret_cast<const char*> (header.data()), (std::streamsize) header.size());

        Random lengths (77);
        std::vector<unsigned char> take;

        for (uint32_t written = 0, index = 0; written < frames && out.good(); ++index)
        {
            const double seconds = 6.55 + 6.05 * (lengths.nextSigned() + 1.0) / 2.0;
            const double decay = 0.3 + 1.2 * (lengths.nextSigned() + 1.0) / 2.0;
            const auto takeFrames = std::min (frames - written, (uint32_t) (seconds * sampleRate));

            take.clear();
            appendDecayingNoise (take, 1000000 + index, takeFrames, decay);
            out.write (reinterpret_cast<const char*> (take.data()), (std::streamsize) take.size());
            written += takeFrames;
        }

        return out.good();
    }

    /** Bytes shaped like a Windows plug-in binary: headers and tables that repeat, long
        stretches of code-like bytes with a small alphabet, and packed resources that do not
        compress at all. */
    std::vector<unsigned char> makeBinary (uint64_t seed, size_t size)
    {
        Random random (seed);
        std::vector<unsigned char> b;
        b.reserve (size);

        const char header[] = "MZ\x90\0\3\0\0\0\4\0\0\0\xff\xff\0\0This program cannot be run in DOS mode.\r\r\n$";
        b.insert (b.end(), header, header + sizeof (header));

        while (b.size() < size)
        {
            const auto kind = random.nextInt (10);
            const auto length = (size_t) (4096 + random.nextInt (60000));

            if (kind < 5)
            {
                // resources, packed data: incompressible
                for (size_t i = 0; i < length; ++i)
                    b.push_back ((unsigned char) random.next());
            }
            else if (kind < 9)
            {
                // code: bytes from a skewed alphabet of 32 opcodes and operands
                for (size_t i = 0; i < length; ++i)
                {
                    const auto r = random.next();
                    b.push_back ((unsigned char) ((r & 0x1f) * ((r >> 5) & 7 ? 1u : 7u)));
                }
            }
            else
            {
                // tables and padding
                b.insert (b.end(), length, (unsigned char) (random.nextInt (4) == 0 ? 0xcc : 0));
            }
        }

        b.resize (size);
        return b;
    }

    std::string licence()
    {
        std::string text = "END USER LICENSE AGREEMENT\r\n\r\n";

        for (int i = 1; i <= 40; ++i)
            text += std::to_string (i) + ". The licensee may install and use the software on the computers it owns, "
                    "subject to the terms set out in this agreement and to the law that governs it.\r\n";

        return text;
    }
}

int main (int argc, char** argv)
{
    const int impulseResponses = argc >= 3 ? std::atoi (argv[2]) : 60;
    const double lengthScale = argc >= 4 ? std::atof (argv[3]) : 1.0;
    const double recordingMegabytes = argc >= 5 ? std::atof (argv[4]) : 0.0;

    // A WAV's sizes are 32-bit.
    if (argc < 2 || argc > 5 || impulseResponses < 60 || lengthScale <= 0 || recordingMegabytes < 0 || recordingMegabytes > 4000)
    {
        std::fprintf (stderr, "Usage: %s FOLDER [IMPULSE_RESPONSES (at least 60) [LENGTH_SCALE [RECORDING_MB (up to 4000)]]]\n", argv[0]);
        return 2;
    }

    const fs::path root (argv[1]);
    std::error_code ec;
    fs::remove_all (root, ec);

    const std::string product = productName;
    bool ok = true;

    // metaData/
    ok &= write (root / "metaData/productName.txt", product);
    ok &= write (root / "metaData/FullName.txt", product + " Reverb");
    ok &= write (root / "metaData/productNameAdd.txt", std::string ("Full"));
    ok &= write (root / "metaData/version.txt", std::string ("2.4.1"));
    ok &= write (root / "metaData/license.txt", licence());
    ok &= write (root / "metaData/logo.svg",
                 std::string ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"50\">"
                              "<rect width=\"600\" height=\"50\" fill=\"#0a3d62\"/>"
                              "<text x=\"300\" y=\"35\" font-size=\"28\" fill=\"#fff\" text-anchor=\"middle\">Oskel</text></svg>"));

    ok &= write (root / "Install Info.txt", std::string ("Oskel 2.4.1\r\nVST2, VST3 and AAX, 32 and 64 bits, with the content library.\r\n"));
    ok &= write (root / "Read this before you install.txt", std::string ("Close every host application before you install.\r\n"));

    // The plug-in binaries: sizes of real plug-ins, the 64-bit ones a little larger.
    ok &= write (root / "VST 32bit" / (product + ".dll"), makeBinary (11, 5400000));
    ok &= write (root / "VST 64bit" / (product + ".dll"), makeBinary (12, 5900000));
    ok &= write (root / "VST3 32bit" / (product + ".vst3"), makeBinary (13, 5450000));
    ok &= write (root / "VST3 64bit" / (product + ".vst3"), makeBinary (14, 6000000));

    const auto aax = root / "AAX" / (product + ".aaxplugin");
    ok &= write (aax / "Contents/Win32" / (product + ".aaxplugin"), makeBinary (15, 5500000));
    ok &= write (aax / "Contents/x64" / (product + ".aaxplugin"), makeBinary (16, 6050000));
    ok &= write (aax / "Contents/Info.plist",
                 std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                              "<key>CFBundleIdentifier</key><string>com.wendral.oskel</string></dict></plist>\n"));
    ok &= write (aax / "Contents/Resources/PlugInfo.txt", std::string ("Oskel AAX 2.4.1\n"));
    ok &= write (aax / "desktop.ini", std::string ("[.ShellClassInfo]\r\nIconResource=PlugIn.ico,0\r\n"));
    ok &= write (aax / "PlugIn.ico", makeBinary (17, 110000));

    // ContentLibrary/: 60 impulse responses (or more), five relocation notes and a text file.
    const auto library = root / "ContentLibrary";
    const char* const spaces[] = { "Hall", "Chamber", "Room", "Plate", "Church", "Studio", "Cathedral", "Spring", "Stage", "Tunnel" };
    const char* const sizes[] = { "Small", "Medium", "Large", "Bright", "Dark", "Wide" };
    std::vector<std::string> names;

    for (int i = 0; i < impulseResponses; ++i)
    {
        const auto name = std::string (sizes[i % 6]) + spaces[(i / 6) % 10] + (i < 60 ? "" : " " + std::to_string (i / 60 + 1))
                        + ".oskel";
        names.push_back (name);

        Random lengths ((uint64_t) (1000 + i));
        const double seconds = lengthScale * (6.55 + 6.05 * (lengths.nextSigned() + 1.0) / 2.0);      // 6.55 to 12.6 s
        const double decay = 0.3 + 1.2 * (lengths.nextSigned() + 1.0) / 2.0;        // RT60-like
        ok &= write (library / name, makeImpulseResponse ((uint64_t) (100 + i), seconds, decay));
    }

    for (int i = 0; i < 5; ++i)
        ok &= write (library / ("Old" + names[(size_t) (i * 7)] + "_relocated"), names[(size_t) (i * 7 + 1)]);

    ok &= write (library / "ReadMe.txt", "Oskel content library: " + std::to_string (impulseResponses) + " impulse responses.\r\n");

    if (recordingMegabytes > 0)
        ok &= writeLongRecording (library / "Long Takes.oskel", (uint64_t) (recordingMegabytes * 1e6));

    if (! ok)
    {
        std::fprintf (stderr, "Could not write the product into %s\n", root.c_str());
        return 1;
    }

    return 0;
}
