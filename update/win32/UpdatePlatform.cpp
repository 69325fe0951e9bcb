// The update layer on Windows: listing the package folder, reading the
// machine's reply bytes as text, and the package file.

#include "update/UpdatePlatform.h"

#include "base/TextBuffer.h"
#include "update/PackageName.h"

#include <windows.h>

#include <memory>

namespace {
struct FindCloser {
    void operator()(HANDLE hFind) const noexcept { ::FindClose(hFind); }
};
}  // namespace

bool ListBinFiles(const wchar_t* pszFolder, std::vector<std::wstring>& listNames)
{
    listNames.clear();
    wchar_t szPattern[MAX_PATH];
    if (pszFolder == nullptr || !JoinText(szPattern, {pszFolder, L"*.bin"})) {
        return false;
    }
    WIN32_FIND_DATAW data;
    const HANDLE hFirst = ::FindFirstFileW(szPattern, &data);
    if (hFirst == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::unique_ptr<void, FindCloser> hFind(hFirst);
    // The pattern also matches names whose short alias ends in .BIN
    // (notes.binary, a.bin2): the long name decides.
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && HasBinExtension(data.cFileName)) {
            listNames.emplace_back(data.cFileName);
        }
    } while (::FindNextFileW(hFind.get(), &data));
    return !listNames.empty();
}

// The reply in the thread's ANSI code page, over exactly the bytes read
// (a zero byte is a character too).
std::wstring DecodeReplyText(const std::uint8_t* pBytes, std::uint32_t dwCount)
{
    if (dwCount == 0) {
        return {};
    }
    const auto* pszBytes = reinterpret_cast<const char*>(pBytes);
    const int cchText = ::MultiByteToWideChar(CP_THREAD_ACP, 0, pszBytes, static_cast<int>(dwCount), nullptr, 0);
    if (cchText <= 0) {
        return {};
    }
    std::wstring strText(static_cast<std::size_t>(cchText), L'\0');
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, pszBytes, static_cast<int>(dwCount), strText.data(), cchText);
    return strText;
}

struct CPackageFile::Impl {
    HANDLE hFile = INVALID_HANDLE_VALUE;
};

CPackageFile::CPackageFile() : m_pImpl(std::make_unique<Impl>()) {}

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
    // Others may read it (a virus scanner, a preview) but nobody may write
    // while it is read; a file that is open for writing elsewhere fails here.
    const HANDLE hFile =
        ::CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Only a file on a disk is a package: a device name (NUL, CON) or a
    // pipe opens here too, and would stream without end or block.
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(hFile) != FILE_TYPE_DISK || !::GetFileInformationByHandle(hFile, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(hFile);
        return false;
    }
    m_pImpl->hFile = hFile;
    return true;
}

bool CPackageFile::Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t& dwCount)
{
    dwCount = 0;
    if (m_pImpl->hFile == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD dwRead = 0;
    if (!::ReadFile(m_pImpl->hFile, pBuffer, dwCapacity, &dwRead, nullptr)) {
        return false;
    }
    dwCount = dwRead;
    return true;
}

bool CPackageFile::Stamp(SPackageStamp& stamp) const
{
    LARGE_INTEGER size{};
    FILE_BASIC_INFO info{};
    if (m_pImpl->hFile == INVALID_HANDLE_VALUE || !::GetFileSizeEx(m_pImpl->hFile, &size) ||
        !::GetFileInformationByHandleEx(m_pImpl->hFile, FileBasicInfo, &info, sizeof info)) {
        return false;
    }
    stamp.qwSize = static_cast<std::uint64_t>(size.QuadPart);
    stamp.nModified = info.LastWriteTime.QuadPart;
    stamp.nChanged = info.ChangeTime.QuadPart;
    return true;
}

bool PackageFileSize(const wchar_t* pszPath, std::uint64_t& qwSize)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (pszPath == nullptr || !::GetFileAttributesExW(pszPath, GetFileExInfoStandard, &data)) {
        return false;
    }
    qwSize = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

void CPackageFile::Close() noexcept
{
    if (m_pImpl->hFile != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_pImpl->hFile);
        m_pImpl->hFile = INVALID_HANDLE_VALUE;
    }
}
