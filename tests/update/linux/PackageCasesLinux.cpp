// The package table's Linux cases: a FIFO, and symbolic links to a device
// that never ends, to a folder, to nothing and to a regular file.

#include "tests/update/PackageCases.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A reader blocked in open() of a FIFO goes on once a writer opens it; the
// writer's close then gives the reader the end of the file.
void OpenAsWriter(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace

std::vector<SPackageCase> PlatformPackageCases()
{
    const wchar_t* const pszOpen = L"[ERROR] Failed to open file.\n";
    return {
        // Not a folder, so listed (as any file would be on Windows); never
        // waited on.
        {"fifo",
         [](const CTempDir& dir) {
             const fs::path path = dir.Path() / PACKAGE_NAME;
             ::mkfifo(path.c_str(), 0600);
             return path;
         },
         true, pszOpen, 0, OpenAsWriter},
        {"link_to_dev_zero",
         [](const CTempDir& dir) {
             const fs::path path = dir.Path() / PACKAGE_NAME;
             fs::create_symlink("/dev/zero", path);
             return path;
         },
         false,
         pszOpen,
         0,
         {}},
        {"link_to_folder",
         [](const CTempDir& dir) {
             const fs::path path = dir.Path() / PACKAGE_NAME;
             fs::create_directory_symlink(dir.MakeDir("sub"), path);
             return path;
         },
         false,
         pszOpen,
         0,
         {}},
        {"dangling_link",
         [](const CTempDir& dir) {
             const fs::path path = dir.Path() / PACKAGE_NAME;
             fs::create_symlink(dir.Path() / "gone.dat", path);
             return path;
         },
         false,
         pszOpen,
         0,
         {}},
        {"link_to_regular_file",
         [](const CTempDir& dir) {
             const fs::path path = dir.Path() / PACKAGE_NAME;
             fs::create_symlink(dir.WriteFile("store/real.dat", PackageBytes(3000)), path);
             return path;
         },
         true,
         nullptr,
         3000,
         {}},
    };
}
