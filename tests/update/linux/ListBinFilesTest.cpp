/*
 * Real folders with files, directories and symbolic links show which entries are listed as
 * packages, and that earlier content of the caller's list does not survive.
 */
#include "update/FirmwareFile.h"

#include "tests/support/TempDir.h"
#include "update/UpdatePlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

TEST(ListBinFilesLinux, MatchesAnyCaseSkipsDirectoriesAndFollowsLinks)
{
    CTempDir dir;
    dir.WriteFile("a.bin");
    dir.WriteFile("b.Bin");
    dir.WriteFile("c.BIN");
    dir.WriteFile("d.bin.txt");
    dir.WriteFile("ebin");
    dir.MakeDir("dir.bin");
    // The target does not end in .bin, so link.bin can be listed only by the link's own name.
    const fs::path target = dir.WriteFile("sub/real.dat");
    fs::create_symlink(target, dir.Path() / "link.bin");
    fs::create_directory_symlink(dir.Path() / "sub", dir.Path() / "dirlink.bin");

    std::vector<std::wstring> listNames{L"stale"};
    ASSERT_TRUE(ListBinFiles(dir.FolderText().c_str(), listNames));
    // Directory order is unspecified, so the names are sorted before comparing.
    std::sort(listNames.begin(), listNames.end());
    EXPECT_EQ(listNames, (std::vector<std::wstring>{L"a.bin", L"b.Bin", L"c.BIN", L"link.bin"}));
}

TEST(ListBinFilesLinux, MissingFolderGivesAnEmptyList)
{
    std::vector<std::wstring> listNames{L"stale"};
    EXPECT_FALSE(ListBinFiles(L"/nonexistent/quelt/", listNames));
    EXPECT_TRUE(listNames.empty());
}
