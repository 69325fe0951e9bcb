#include "update/FirmwareFile.h"

#include "base/AppState.h"
#include "tests/support/TempDir.h"
#include "update/UpdatePlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

// "*.bin" also matches names whose short 8.3 alias ends in .BIN (Windows
// and Wine alike): only long names that end in ".bin" count, in any case.
TEST(ListBinFilesWin32, ShortAliasesDoNotMatch)
{
    CTempDir dir;
    dir.WriteFile("KORVI_Ver1.20.bin");
    dir.WriteFile("UPPER.BIN");
    dir.WriteFile("x.Bin");
    dir.WriteFile("notes.binary");
    dir.WriteFile("a.bin2");
    dir.WriteFile("d.bin.txt");
    dir.MakeDir("dir.bin");

    std::vector<std::wstring> listNames{L"stale"};
    ASSERT_TRUE(ListBinFiles(dir.FolderText().c_str(), listNames));
    std::sort(listNames.begin(), listNames.end());
    EXPECT_EQ(listNames, (std::vector<std::wstring>{L"KORVI_Ver1.20.bin", L"UPPER.BIN", L"x.Bin"}));
}

// A stray file whose alias matches does not break the one-package rule.
TEST(ListBinFilesWin32, StrayAliasMatchLeavesThePackageFound)
{
    CTempDir dir;
    dir.WriteFile("KORVI_Ver1.20.bin", "firmware");
    dir.WriteFile("notes.binary");
    CAppState app;
    EXPECT_EQ(FindFirmwareFileIn(dir.FolderText().c_str(), app), 1);
    EXPECT_EQ(std::wstring(app.m_szFirmwareVer), L"V1.20");
}

TEST(ListBinFilesWin32, OnlyAliasMatchesGiveAnEmptyList)
{
    CTempDir dir;
    dir.WriteFile("notes.binary");
    std::vector<std::wstring> listNames{L"stale"};
    EXPECT_FALSE(ListBinFiles(dir.FolderText().c_str(), listNames));
    EXPECT_TRUE(listNames.empty());
}
