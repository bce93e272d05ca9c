/*
    Holds files open the way a running host or a virus scanner does: for reading, sharing reading
    only, so that nobody may write, rename or delete them meanwhile.

    HoldOpen.exe READY RELEASE FILE...
    Opens every FILE, then creates READY; closes them and ends once RELEASE exists (or after ten
    minutes). Exits with 1 when a FILE cannot be opened.
*/
#include <windows.h>

int wmain (int argc, wchar_t** argv)
{
    HANDLE handles[16];
    int count = 0;

    if (argc < 4 || argc - 3 > 16)
        return 2;

    for (int i = 3; i < argc; ++i)
    {
        handles[count] = CreateFileW (argv[i], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, NULL);

        if (handles[count] == INVALID_HANDLE_VALUE)
            return 1;

        ++count;
    }

    HANDLE ready = CreateFileW (argv[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);

    if (ready == INVALID_HANDLE_VALUE)
        return 1;

    CloseHandle (ready);

    for (int waited = 0; waited < 6000 && GetFileAttributesW (argv[2]) == INVALID_FILE_ATTRIBUTES; ++waited)
        Sleep (100);

    for (int i = 0; i < count; ++i)
        CloseHandle (handles[i]);

    return 0;
}
