/*
    Reads back the owner and access list of each folder named on the command line, one line per
    folder: the path, a tab and the security descriptor in SDDL (owner and DACL), or "error N".
    The Windows scenario of trusted folders compares what the installer set on the folders it
    made with what a folder made without an access list gets.
*/
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <stdio.h>

int wmain (int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        PSECURITY_DESCRIPTOR descriptor = NULL;
        const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
        const DWORD error = GetNamedSecurityInfoW (argv[i], SE_FILE_OBJECT, wanted, NULL, NULL, NULL, NULL, &descriptor);
        LPWSTR text = NULL;

        if (error != ERROR_SUCCESS)
            wprintf (L"%ls\terror %lu\n", argv[i], error);
        else if (! ConvertSecurityDescriptorToStringSecurityDescriptorW (descriptor, SDDL_REVISION_1, wanted, &text, NULL))
            wprintf (L"%ls\terror %lu\n", argv[i], GetLastError());
        else
            wprintf (L"%ls\t%ls\n", argv[i], text);

        LocalFree (text);
        LocalFree (descriptor);
    }

    return 0;
}
