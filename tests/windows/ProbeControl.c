/*
    The control of the planted-DLL test: a small program that limits its DLL search to System32
    first thing, as the installer's entry point does, and then loads what the installer loads at
    start (common controls 6 through its manifest, the common dialogs, the shell) and shows a
    window. Whatever probe DLL Wine still loads into it from its own folder is loaded by Wine's own
    DLLs, through the program's default search path, which Windows' own DLLs do not use; the test
    cannot judge the installer on those names under Wine and says so.
*/
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

typedef BOOL (WINAPI* SetDefaultDllDirectoriesFn) (DWORD);
typedef void (*AnyFunction) (void);

int WINAPI WinMain (HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void) instance;
    (void) previous;
    (void) commandLine;
    (void) show;

    SetDefaultDllDirectoriesFn setDefaultDllDirectories = (SetDefaultDllDirectoriesFn) (AnyFunction)
        GetProcAddress (GetModuleHandleW (L"kernel32.dll"), "SetDefaultDllDirectories");

    if (setDefaultDllDirectories != NULL)
        setDefaultDllDirectories (0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */);

    /* Imported as the installer imports them: loaded before WinMain. */
    volatile AnyFunction imported[] = { (AnyFunction) GetOpenFileNameW, (AnyFunction) SHGetFolderPathW };
    (void) imported;

    HWND window = CreateWindowExW (0, L"BUTTON", L"control", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                   10, 10, 200, 100, NULL, NULL, NULL, NULL);
    DWORD end = GetTickCount() + 1500;
    MSG message;

    while (GetTickCount() < end)
    {
        while (PeekMessageW (&message, NULL, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }

        Sleep (20);
    }

    DestroyWindow (window);
    return 0;
}
