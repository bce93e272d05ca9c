/*
 * Checks how the setup file is named, how the certificate password is kept in a file, and how
 * signing and the pack command behave with right, wrong and absent passwords. The helpers run the
 * real openssl and osslsigncode programs, so both must be installed. Certificate and image are
 * built afresh inside a Scratch folder, and each signing case goes from a password file through a
 * Signing to the sign call. The last test drives the whole command through runPack and passes the
 * password in the process environment, which it changes for the whole test process.
 */
#include <gtest/gtest.h>

#include "pack/WindowsInstaller.h"
#include "tools/PackTestSupport.h"

#include <sys/stat.h>

// The last steps of --exe on any PE file: its name, and signing with a throw-away certificate.
// The whole path, from a product to the signed PluginSetup.exe, is scripts/test-windows's.
namespace
{
    // The child inherits its working folder, so the test process moves there just for the start
    // and then back, even when the start fails. That folder is shared by the whole process, so
    // nothing else may depend on it meanwhile.
    bool run (const juce::StringArray& command, const juce::File& folder)
    {
        juce::ChildProcess process;
        const auto previous = juce::File::getCurrentWorkingDirectory();
        folder.setAsCurrentWorkingDirectory();
        const auto started = process.start (command);
        previous.setAsCurrentWorkingDirectory();
        // Reading until the output ends comes before asking for the exit code, which has a meaning
        // only once the program has finished.
        const auto output = started ? process.readAllProcessOutput() : juce::String();
        EXPECT_TRUE (started && process.getExitCode() == 0) << command.joinIntoString (" ") << "\n" << output;
        return started && process.getExitCode() == 0;
    }

    /** A throw-away code-signing certificate in folder/cert.pfx, with its password in folder/pass. */
    void makeCertificate (const juce::File& folder, const juce::String& password)
    {
        // openssl takes the first line of the file as the password. Passing it this way keeps it
        // off the command line, which run prints on failure.
        writeText (folder.getChildFile ("pass"), password + "\n");
        ASSERT_TRUE (run ({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-keyout", "key.pem", "-out", "cert.pem",
                            "-days", "2", "-nodes", "-subj", "/CN=Test Vendor", "-addext", "extendedKeyUsage=codeSigning" }, folder));
        ASSERT_TRUE (run ({ "openssl", "pkcs12", "-export", "-out", "cert.pfx", "-inkey", "key.pem", "-in", "cert.pem",
                            "-passout", "file:pass" }, folder));
        folder.getChildFile ("pass").deleteFile();
    }

    /** The smallest PE32 GUI image osslsigncode takes: headers and one section holding marker. */
    juce::MemoryBlock minimalPe (const juce::String& marker)
    {
        // Headers fill 0x000 to 0x1ff and the section 0x200 to 0x3ff, so the marker may take at
        // most 0x200 bytes. Fields not set below stay zero, including the certificate directory,
        // so the image starts out unsigned.
        juce::MemoryBlock pe (0x400, true);
        auto* b = static_cast<juce::uint8*> (pe.getData());
        // PE fields are little-endian whatever the host: 0x14c at 0x44 becomes the bytes 4c 01.
        const auto u16 = [b] (int at, int v) { b[at] = (juce::uint8) v; b[at + 1] = (juce::uint8) (v >> 8); };
        const auto u32 = [&u16] (int at, juce::uint32 v) { u16 (at, (int) (v & 0xffff)); u16 (at + 2, (int) (v >> 16)); };

        b[0] = 'M'; b[1] = 'Z';
        // The DOS header's pointer to the PE signature. The file header follows at 0x44 and is 20
        // bytes long, which puts the optional header at 0x58.
        u32 (0x3c, 0x40);
        b[0x40] = 'P'; b[0x41] = 'E';
        u16 (0x44, 0x14c); u16 (0x46, 1); u16 (0x54, 0xe0); u16 (0x56, 0x0102);     // i386, one section
        const int opt = 0x58;
        u16 (opt, 0x10b); u32 (opt + 16, 0x1000); u32 (opt + 20, 0x1000); u32 (opt + 28, 0x400000);
        // Alignment is 0x1000 in memory and 0x200 in the file. One page for the headers and one
        // for the section give the image size of 0x2000.
        u32 (opt + 32, 0x1000); u32 (opt + 36, 0x200); u16 (opt + 48, 4); u32 (opt + 56, 0x2000);
        u32 (opt + 60, 0x200); u16 (opt + 68, 2); u32 (opt + 92, 16);                  // GUI, 16 directories
        // The optional header is 96 bytes plus 16 directories of 8, which is 0xe0, so the section
        // table starts at 0x138.
        const int section = opt + 0xe0;
        std::memcpy (b + section, ".text", 5);
        u32 (section + 8, 0x200); u32 (section + 12, 0x1000); u32 (section + 16, 0x200); u32 (section + 20, 0x200);
        u32 (section + 36, 0x60000020);
        std::memcpy (b + 0x200, marker.toRawUTF8(), (size_t) marker.getNumBytesAsUTF8());
        return pe;
    }
}

TEST (WindowsInstaller, TheSetupFileIsNamedAfterTheProductInCharactersWindowsAccepts)
{
    struct Case { const char* product; const char* version; const char* file; };

    // The cases cover line ends trimmed from both parts, each forbidden character replaced by one
    // underscore while spaces stay, a trailing dot dropped from the version, and a fallback name
    // without a version when both are empty.
    for (auto c : { Case { "Zebrix", "1.0.5", "Zebrix-1.0.5-Setup.exe" },
                    Case { "Oskel\n", "1.0.3\r\n", "Oskel-1.0.3-Setup.exe" },
                    Case { "AC/DC: \"Live\"?", "2.0 <beta>", "AC_DC_ _Live__-2.0 _beta_-Setup.exe" },
                    Case { "Tape*Echo|2", "1.0.", "Tape_Echo_2-1.0-Setup.exe" },
                    Case { "", "", "Product-Setup.exe" } })
        EXPECT_EQ (WindowsInstaller::setupFileName (c.product, c.version), juce::String (c.file)) << c.product;
}

TEST (WindowsInstaller, APasswordFileIsPrivateAndGoesAway)
{
    juce::File file;
    {
        WindowsInstaller::PasswordFile password ("secret word");
        // The path is copied out so that it can still be checked after the object's scope has
        // ended.
        file = password.getFile();
        ASSERT_TRUE (password.wasWritten());
        EXPECT_EQ (file.loadFileAsString(), "secret word");

        struct stat st {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &st), 0);
        // The mask drops the file type bits, leaving read and write for the owner alone.
        EXPECT_EQ (st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE (file.exists());
}

TEST (WindowsInstaller, SigningKeepsTheImageAndNeverShowsThePassword)
{
    Scratch s;
    const juce::String password ("not in any log");
    makeCertificate (s.root, password);
    const auto marker = juce::String ("the payload pieces stay where they are");
    const auto image = minimalPe (marker);

    struct Case { const char* name; juce::String password; bool signs; };

    for (auto& c : { Case { "right password", password, true }, Case { "wrong password", "guessed", false } })
    {
        SCOPED_TRACE (c.name);
        const auto exe = s.root.getChildFile ("Oskel-1.0.3-Setup.exe");
        // Both cases use the same path, so the image is written anew; otherwise the second would
        // start from the file the first had signed.
        ASSERT_TRUE (exe.replaceWithData (image.getData(), image.getSize()));

        WindowsInstaller::PasswordFile passwordFile (c.password);
        const WindowsInstaller::Signing signing { s.root.getChildFile ("cert.pfx"), passwordFile.getFile(), {}, "Oskel" };
        EXPECT_FALSE (WindowsInstaller::signCommand (signing, exe, exe).joinIntoString (" ").contains (c.password));

        EXPECT_EQ (WindowsInstaller::canOpenCertificate (signing), c.signs);

        std::ostringstream log;
        EXPECT_EQ (WindowsInstaller::sign (exe, signing, log), c.signs);
        const auto text = juce::String (log.str());
        EXPECT_FALSE (text.contains (c.password)) << text;
        EXPECT_FALSE (exe.getSiblingFile (exe.getFileName() + ".signed").exists());

        juce::MemoryBlock after;
        exe.loadFileAsData (after);

        if (c.signs)
        {
            // A certificate table was appended; the section with the payload did not move.
            EXPECT_GT (after.getSize(), image.getSize());
            // Signing also rewrites header fields, so only the section's bytes can be compared, at
            // the file offset minimalPe gave them.
            EXPECT_EQ (std::memcmp (static_cast<const char*> (after.getData()) + 0x200, marker.toRawUTF8(), (size_t) marker.length()), 0);
            EXPECT_TRUE (text.contains ("the signature is intact")) << text;
            // The certificate is self-signed, so it serves as its own authority here.
            EXPECT_TRUE (run ({ "osslsigncode", "verify", "-in", exe.getFullPathName(),
                                "-CAfile", s.root.getChildFile ("cert.pem").getFullPathName() }, s.root));
        }
        else
        {
            // A failed signing must leave the file byte for byte as it was.
            EXPECT_TRUE (after == image);
            EXPECT_TRUE (text.contains ("could not sign")) << text;
        }
    }
}

TEST (WindowsInstaller, AWrongPasswordStopsTheCommandBeforeAnythingIsBuilt)
{
    Scratch s;
    makeCertificate (s.root, "the right one");
    const auto project = s.root.getChildFile ("project");
    writeText (project.getChildFile ("CMakeLists.txt"), "project(Nothing)\n");
    writeText (project.getChildFile ("scripts/build-windows"), "#!/bin/sh\nexit 1\n");
    const auto dir = s.root.getChildFile ("release");

    struct Case { const char* name; const char* environment; const char* message; };

    for (auto c : { Case { "wrong password", "a wrong one", "OpenSSL cannot open" },
                    Case { "no password", nullptr, "--sign needs the certificate's password: set PLUGINSETUP_SIGN_PASSWORD" } })
    {
        SCOPED_TRACE (c.name);

        // The variable is set or cleared for each case, so a value from the caller's environment
        // cannot decide the result.
        if (c.environment != nullptr)
            ::setenv (PackCommand::signPasswordVariable, c.environment, 1);
        else
            ::unsetenv (PackCommand::signPasswordVariable);

        const auto r = runPack ({ "--exe", dir.getFullPathName(), "--project", project.getFullPathName(),
                                  "--sign", s.root.getChildFile ("cert.pfx").getFullPathName(), demoProduct.getFullPathName() });

        EXPECT_EQ (r.status, PackCommand::exitFailure);
        EXPECT_TRUE (r.err.contains (c.message)) << r.err;
        // No echoed cmake call and no release folder show that the command stopped before
        // building.
        EXPECT_FALSE (r.err.contains ("$ cmake")) << r.err;
        EXPECT_FALSE (dir.exists());
        // Read once, and gone from the environment the builds would inherit.
        EXPECT_EQ (std::getenv (PackCommand::signPasswordVariable), nullptr);

        if (c.environment != nullptr)
        {
            EXPECT_FALSE ((r.out + r.err).contains (c.environment));
        }
    }
}
