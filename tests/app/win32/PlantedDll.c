/* A stand-in for a DLL that a web page dropped into the Downloads folder.
   Copied beside the programs under the names of the DLLs they load: when
   Windows picks this copy, its entry point leaves a file beside it and
   refuses to be loaded. The file is "<its path>.loaded", or "<its
   path>.early" when the program's folder was still on the DLL search path
   (the program's own code had not restricted it yet): a load before the
   program's first line. */
#include <windows.h>

static void Mark(const WCHAR* pszPath, const WCHAR* pszSuffix)
{
    WCHAR szMark[MAX_PATH + 16];
    lstrcpyW(szMark, pszPath);
    lstrcatW(szMark, pszSuffix);
    const HANDLE hFile = CreateFileW(szMark, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile != INVALID_HANDLE_VALUE)
        CloseHandle(hFile);
}

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pvReserved)
{
    (void)pvReserved;
    if (dwReason != DLL_PROCESS_ATTACH)
        return TRUE;
    WCHAR szPath[MAX_PATH];
    const DWORD cch = GetModuleFileNameW(hInstance, szPath, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return FALSE;
    /* planted-probe.dll lies in the programs' folder only: found by name
       while that folder is still searched. As a data file: nothing runs. */
    const HMODULE hProbe = LoadLibraryExW(L"planted-probe.dll", NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (hProbe != NULL)
        FreeLibrary(hProbe);
    Mark(szPath, hProbe != NULL ? L".early" : L".loaded");
    return FALSE;
}
