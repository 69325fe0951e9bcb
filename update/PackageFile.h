#pragma once
// Platform: the package file, opened read-only and without sharing.

#include <cstdint>

class CPackageFile {
public:
    CPackageFile() = default;
    ~CPackageFile();
    CPackageFile(const CPackageFile&) = delete;
    CPackageFile& operator=(const CPackageFile&) = delete;

    // False when the file cannot be opened (missing, a folder, held open
    // elsewhere on Windows, access refused).
    bool Open(const wchar_t* pszPath);
    // Up to dwCapacity bytes into pBuffer; dwCount 0 at the end of the file.
    // False on a read error.
    bool Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t& dwCount);
    void Close() noexcept;

private:
    // The descriptor on Linux, the HANDLE on Windows; -1 when closed.
    std::intptr_t m_hFile = -1;
};
