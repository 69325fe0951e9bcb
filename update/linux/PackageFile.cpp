/*
 * Reads a package file front to back through a descriptor kept in m_hFile, where a negative value
 * means closed. Open first drops any file held before, and Read fails while the object is closed.
 */
#include "update/PackageFile.h"

#include "app/linux/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    const std::string strPath = NarrowUtf8(pszPath);
    int fd;
    do {
        fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return false;
    }
    // A folder opens for reading here but is no package.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Stored only once the checks have passed, so a failed Open leaves the object closed.
    m_hFile = fd;
    return true;
}

bool CPackageFile::Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t& dwCount)
{
    dwCount = 0;
    if (m_hFile < 0) {
        return false;
    }
    ssize_t n;
    do {
        n = ::read(static_cast<int>(m_hFile), pBuffer, dwCapacity);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return false;
    }
    // May be less than dwCapacity; for a nonzero capacity, 0 with a true result is the end of the
    // file.
    dwCount = static_cast<std::uint32_t>(n);
    return true;
}

void CPackageFile::Close() noexcept
{
    if (m_hFile >= 0) {
        ::close(static_cast<int>(m_hFile));
        m_hFile = -1;
    }
}
