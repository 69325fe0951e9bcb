/*
 * Collects the bare names of a folder's *.bin entries, leaving out directories; false means that
 * none was found or the search could not start.
 */
#include "update/FirmwareFile.h"

#include "app/TextBuffer.h"

#include <windows.h>

bool ListBinFiles(const wchar_t* pszFolder, std::vector<std::wstring>& listNames)
{
    listNames.clear();
    wchar_t szPattern[MAX_PATH];
    if (pszFolder == nullptr || !JoinText(szPattern, {pszFolder, L"*.bin"})) {
        return false;
    }
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW(szPattern, &data);
    if (hFind == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The pattern match of the platform ignores letter case.
    do {
        // FindFirstFileW has already filled data, so this test precedes the first FindNextFileW.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            listNames.emplace_back(data.cFileName);
        }
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
    return !listNames.empty();
}
