/*
    The installer's entry point on Windows, ahead of the C runtime's.

    The installer runs elevated, usually from a Downloads folder that web pages and other
    programs can write to. Windows would look for a DLL in the program's own folder first, so
    before any static constructor of ours or JUCE's can load one, the search is limited to
    System32; the DLLs that are not KnownDLLs are delay-loaded (cmake/WindowsDelayLoad.cmake)
    and so come from there too, each by its full path. Then the process turns on the mitigations
    that cost an installer nothing. Each call is looked up at run time: a system that lacks one
    keeps the rest.
*/
#include <windows.h>
#include <delayimp.h>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
 #define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

/* Values of PROCESS_MITIGATION_POLICY and the flags of its image-load and redirection-trust
   policies, as Windows 10 defines them; older headers lack some of them. */
enum
{
    imageLoadPolicy = 10,
    redirectionTrustPolicy = 16,

    noRemoteImages = 1 << 0,
    noLowMandatoryLabelImages = 1 << 1,
    preferSystem32Images = 1 << 2,

    enforceRedirectionTrust = 1 << 0
};

typedef BOOL (WINAPI* SetDefaultDllDirectoriesFn) (DWORD);
typedef BOOL (WINAPI* SetProcessMitigationPolicyFn) (int, PVOID, SIZE_T);

/* The C runtime's own entry point, which runs the static constructors and then WinMain. */
extern int WinMainCRTStartup (void);

typedef void (*AnyFunction) (void);

/* (A function of any type passes through void (*) (void) without a warning.) */
static AnyFunction kernel32Function (const char* name)
{
    HMODULE kernel32 = GetModuleHandleW (L"kernel32.dll");
    return kernel32 != NULL ? (AnyFunction) GetProcAddress (kernel32, name) : NULL;
}

static void loadDllsFromSystem32Only (void)
{
    SetDefaultDllDirectoriesFn setDefaultDllDirectories
        = (SetDefaultDllDirectoriesFn) kernel32Function ("SetDefaultDllDirectories");

    if (setDefaultDllDirectories != NULL && setDefaultDllDirectories (LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;

    /* Windows 7 without its 2011 loader update: at least the current folder leaves the search. */
    SetDllDirectoryW (L"");
}

/* Called by the delay-load helper before it loads a DLL: the DLL is taken from System32 by its
   full path, so that even where the search could not be limited (Windows 7 without its loader
   update, where SetDllDirectoryW still searches the program's own folder) nothing beside the
   installer is loaded. A name that is no plain file name, or a load that fails, is left to the
   helper's own load, which the limited search confines to System32 wherever it exists. */
static FARPROC WINAPI loadFromSystem32 (unsigned notification, PDelayLoadInfo info)
{
    WCHAR path[MAX_PATH + 64];
    UINT length, i;

    if (notification != dliNotePreLoadLibrary || info == NULL || info->szDll == NULL)
        return NULL;

    length = GetSystemDirectoryW (path, MAX_PATH);

    if (length == 0 || length >= MAX_PATH)
        return NULL;

    path[length++] = L'\\';

    for (i = 0; info->szDll[i] != '\0'; ++i)
    {
        const char c = info->szDll[i];
        const int plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                            || c == '.' || c == '_' || c == '-';

        if (! plain || i >= 60)
            return NULL;

        path[length++] = (WCHAR) c;
    }

    path[length] = L'\0';
    /* (The hook hands the module back as its result: through an integer, as C allows.) */
    return (FARPROC) (ULONG_PTR) LoadLibraryExW (path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}

/* MinGW-w64's delay-load helper calls this hook; defining it here replaces its empty default. */
PfnDliHook __pfnDliNotifyHook2 = loadFromSystem32;

static void setMitigation (SetProcessMitigationPolicyFn setPolicy, int policy, DWORD flags)
{
    /* Refused on systems that do not know the policy: nothing to do then. */
    setPolicy (policy, &flags, sizeof (flags));
}

static void turnOnMitigations (void)
{
    SetProcessMitigationPolicyFn setPolicy
        = (SetProcessMitigationPolicyFn) kernel32Function ("SetProcessMitigationPolicy");

    if (setPolicy == NULL)
        return;

    /* No DLL from a network share or from a low-integrity folder, and System32's copy of a DLL
       before any other (Windows 10). */
    setMitigation (setPolicy, imageLoadPolicy,
                   noRemoteImages | noLowMandatoryLabelImages | preferSystem32Images);

    /* No junction or symbolic link that a standard user made is followed by this elevated
       process (Windows 10 22H2, Windows 11). */
    setMitigation (setPolicy, redirectionTrustPolicy, enforceRedirectionTrust);
}

/* The stack the system hands an entry point is only 4-byte aligned on 32-bit Windows. */
__attribute__ ((force_align_arg_pointer, used))
int pluginSetupEntry (void)
{
    loadDllsFromSystem32Only();
    turnOnMitigations();
    return WinMainCRTStartup();
}
