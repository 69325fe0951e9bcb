/*
 * Reads a package file in sequence through a Win32 handle that m_hFile keeps as an integer, with
 * -1, the value of INVALID_HANDLE_VALUE, for closed.
 */
#include "update/PackageFile.h"

#include <windows.h>

namespace {

HANDLE AsHandle(std::intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}

} // namespace

CPackageFile::~CPackageFile()
{
    Close();
}

bool CPackageFile::Open(const wchar_t* pszPath)
{
    Close();
    if (pszPath == nullptr || *pszPath == L'\0') {
        return false;
    }
    // No sharing: nobody changes the package while it streams.
    const HANDLE hFile =
        ::CreateFileW(pszPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        return false;
    }
    m_hFile = reinterpret_cast<std::intptr_t>(hFile);
    return true;
}

bool CPackageFile::Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t& dwCount)
{
    dwCount = 0;
    if (m_hFile == -1) {
        return false;
    }
    DWORD dwRead = 0;
    if (!::ReadFile(AsHandle(m_hFile), pBuffer, dwCapacity, &dwRead, nullptr)) {
        return false;
    }
    // For a nonzero capacity on a disk file, 0 with a true result is the end of the file.
    dwCount = dwRead;
    return true;
}

void CPackageFile::Close() noexcept
{
    if (m_hFile != -1) {
        ::CloseHandle(AsHandle(m_hFile));
        // Makes a repeated Close, such as the destructor's, do nothing.
        m_hFile = -1;
    }
}
