// The update layer on Linux: listing the package folder, reading the
// machine's reply bytes as text, and the package file.

#include "update/UpdatePlatform.h"

#include "base/Limits.h"
#include "base/TextBuffer.h"
#include "base/linux/Utf8.h"
#include "update/PackageName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace {

struct DirCloser {
    void operator()(DIR* pDir) const noexcept { ::closedir(pDir); }
};

// What the listing counts as a file: every entry but a folder, as the
// Windows listing does; a symbolic link only when it leads to a regular
// file, so a dangling link, or one to a folder, a device or a FIFO, is not
// taken for the package before the user has put the machine into update
// mode.
bool IsListedFile(int fdDir, const dirent& entry)
{
    if (entry.d_type == DT_DIR) {
        return false;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return true;
    }
    struct stat st {};
    if (::fstatat(fdDir, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        return ::fstatat(fdDir, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    return !S_ISDIR(st.st_mode);
}

}  // namespace

bool ListBinFiles(const wchar_t* pszFolder, std::vector<std::wstring>& listNames)
{
    listNames.clear();
    // The pattern is never built here, but the same length limit holds on
    // both platforms.
    wchar_t szPattern[CCH_MAX_PATH];
    if (pszFolder == nullptr || !JoinText(szPattern, {pszFolder, L"*.bin"})) {
        return false;
    }
    const std::string strFolder = NarrowUtf8(pszFolder);
    std::unique_ptr<DIR, DirCloser> pDir(::opendir(strFolder.c_str()));
    if (!pDir) {
        return false;
    }
    const int fdDir = ::dirfd(pDir.get());
    while (const dirent* pEntry = ::readdir(pDir.get())) {
        std::wstring strName = WidenUtf8(pEntry->d_name);
        if (HasBinExtension(strName) && IsListedFile(fdDir, *pEntry)) {
            listNames.push_back(std::move(strName));
        }
    }
    return !listNames.empty();
}

// Linux has no ANSI code page: every byte is read as Latin-1, so ASCII
// keeps its codes and no byte is dropped or merged.
std::wstring DecodeReplyText(const std::uint8_t* pBytes, std::uint32_t dwCount)
{
    std::wstring strText;
    strText.reserve(dwCount);
    for (std::uint32_t i = 0; i < dwCount; ++i) {
        strText.push_back(static_cast<wchar_t>(pBytes[i]));
    }
    return strText;
}

struct CPackageFile::Impl {
    // -1 when closed.
    int fd = -1;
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
    const std::string strPath = NarrowUtf8(pszPath);
    // Non-blocking, so a FIFO (which would wait for a writer) or a device
    // opens at once and is turned away below; no terminal becomes ours.
    int fd;
    do {
        fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return false;
    }
    // Only a regular file (links followed) is a package: a folder opens
    // for reading, a FIFO blocks the reads, and a link to /dev/zero would
    // stream without end.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Regular files ignore the flag; clear it all the same.
    const int nFlags = ::fcntl(fd, F_GETFL);
    if (nFlags >= 0) {
        ::fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK);
    }
    m_pImpl->fd = fd;
    return true;
}

bool CPackageFile::Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t& dwCount)
{
    dwCount = 0;
    if (m_pImpl->fd < 0) {
        return false;
    }
    ssize_t n;
    do {
        n = ::read(m_pImpl->fd, pBuffer, dwCapacity);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return false;
    }
    dwCount = static_cast<std::uint32_t>(n);
    return true;
}

namespace {

std::int64_t Nanoseconds(const timespec& ts)
{
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

bool CPackageFile::Stamp(SPackageStamp& stamp) const
{
    struct stat st {};
    if (m_pImpl->fd < 0 || ::fstat(m_pImpl->fd, &st) != 0) {
        return false;
    }
    stamp.qwSize = static_cast<std::uint64_t>(st.st_size);
    stamp.nModified = Nanoseconds(st.st_mtim);
    // A rewrite that puts the old modification time back still moves this.
    stamp.nChanged = Nanoseconds(st.st_ctim);
    return true;
}

bool PackageFileSize(const wchar_t* pszPath, std::uint64_t& qwSize)
{
    struct stat st {};
    if (pszPath == nullptr || ::stat(NarrowUtf8(pszPath).c_str(), &st) != 0) {
        return false;
    }
    qwSize = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void CPackageFile::Close() noexcept
{
    if (m_pImpl->fd >= 0) {
        ::close(m_pImpl->fd);
        m_pImpl->fd = -1;
    }
}
