#pragma once
// What each platform folder of the update layer defines, in one file named
// after this header (update/win32/UpdatePlatform.cpp,
// update/linux/UpdatePlatform.cpp). No platform type reaches its includers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Empties the list, then appends the names (without folder)
// of the entries of pszFolder (which ends in a separator) whose names match
// "*.bin" in any letter case and that are not directories, in listing
// order. On Linux a symbolic link counts only when it leads to a regular
// file (not a folder, a device, a FIFO, or nothing). False when the list is empty afterwards, also when folder and
// pattern together exceed 259 characters or the folder cannot be listed.
bool ListBinFiles(const wchar_t* pszFolder, std::vector<std::wstring>& listNames);

// The machine's reply bytes as text, one character per byte; bytes up to
// 0x7F keep their codes (Windows: the thread's ANSI code page over exactly
// the bytes read; Linux: Latin-1).
std::wstring DecodeReplyText(const std::uint8_t* pBytes, std::uint32_t dwCount);

// The size of the file at pszPath, links followed; false when it cannot be
// asked (missing, a dangling link, access refused). Opens nothing.
bool PackageFileSize(const wchar_t* pszPath, std::uint64_t& qwSize);

// What tells one state of the package file from another: its size and the
// times the system updates on every write (Linux: modification and change
// time; Windows: last write and change time), in the platform's units.
struct SPackageStamp {
    std::uint64_t qwSize = 0;
    std::int64_t nModified = 0;
    std::int64_t nChanged = 0;
    bool operator==(const SPackageStamp&) const = default;
};

// The package file, opened read-only, without blocking, and only when it
// is a regular file once links are followed. Others may read it while it is
// open; on Windows nobody may write it meanwhile.
class CPackageFile {
public:
    CPackageFile();
    ~CPackageFile();
    CPackageFile(const CPackageFile&) = delete;
    CPackageFile& operator=(const CPackageFile&) = delete;

    // False when the file cannot be opened (missing, a dangling link, being
    // written elsewhere on Windows, access refused) or is no regular file
    // (a folder, a device, a FIFO); the open never waits for a writer or a
    // device.
    bool Open(const wchar_t* pszPath);
    // Up to dwCapacity bytes into pBuffer; dwCount 0 at the end of the file.
    // False on a read error.
    bool Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t& dwCount);
    // The open file's stamp now; false when it cannot be asked.
    bool Stamp(SPackageStamp& stamp) const;
    void Close() noexcept;

private:
    // The descriptor on Linux, the HANDLE on Windows; never null.
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
