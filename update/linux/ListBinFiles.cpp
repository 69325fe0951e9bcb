#include "update/FirmwareFile.h"

#include "app/TextBuffer.h"
#include "app/linux/Utf8.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>

namespace {

struct DirCloser {
    void operator()(DIR* pDir) const noexcept { ::closedir(pDir); }
};

// "*.bin" as the Windows listing matches it: any letter case.
bool HasBinExtension(std::string_view strName)
{
    constexpr std::string_view EXT = ".bin";
    if (strName.size() < EXT.size()) {
        return false;
    }
    const std::string_view strTail = strName.substr(strName.size() - EXT.size());
    for (std::size_t i = 0; i < EXT.size(); ++i) {
        char ch = strTail[i];
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
        if (ch != EXT[i]) {
            return false;
        }
    }
    return true;
}

// Directories, and links to directories, are not files; every other entry,
// a link to a regular file included, is.
bool IsDirectory(int fdDir, const dirent& entry)
{
    if (entry.d_type == DT_DIR) {
        return true;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat st {};
    return ::fstatat(fdDir, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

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
        if (HasBinExtension(pEntry->d_name) && !IsDirectory(fdDir, *pEntry)) {
            listNames.push_back(WidenUtf8(pEntry->d_name));
        }
    }
    return !listNames.empty();
}
