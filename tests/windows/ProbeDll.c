/*
    A DLL planted beside the installer, as a web download or another program could leave one in
    a Downloads folder. Loaded into the installer's process, it writes PROBE_MARKER; its exports
    forward to the system's own DLL of the same name, so a program that loads it keeps working.
    Built once per name by tests/windows/dll-probe.sh, with a .def file of the forwarders.
*/
#include <windows.h>

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void) instance;
    (void) reserved;

    if (reason == DLL_PROCESS_ATTACH)
    {
        HANDLE marker = CreateFileA (PROBE_MARKER, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);

        if (marker != INVALID_HANDLE_VALUE)
        {
            DWORD written = 0;
            WriteFile (marker, PROBE_NAME, sizeof (PROBE_NAME) - 1, &written, NULL);
            CloseHandle (marker);
        }
    }

    return TRUE;
}
