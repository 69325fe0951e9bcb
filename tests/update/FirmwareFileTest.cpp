/*
 * Checks how the program's folder is derived and how the one firmware package in a folder is
 * picked. Tables drive the path splitting, the size bound and the folder contents; single tests
 * cover path lengths and the program's own folder. The fixture's tests search a temporary folder
 * and write to a state of their own, so they do not affect each other. The last test works on the
 * process-wide state and the test program's real folder, and has to leave both as it found them.
 */
#include "update/FirmwareFile.h"

#include "base/BasePlatform.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/TempDir.h"
#include "update/UpdatePlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// strDir is compared only when bOk is true; a refused path must leave the caller's buffer as it
// was.
struct SplitCase {
    std::wstring strPath;
    bool bOk;
    std::wstring strDir;
};

// Cuts the path at 40 characters, as the rows at the length limit carry more than 250 letters that
// would swamp a failure message.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << testing::PrintToString(c.strPath.size() > 40 ? c.strPath.substr(0, 40) + L"..." : c.strPath);
}

class SplitModuleDirTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitModuleDirTest, KeepsDriveAndDirectory)
{
    // Filled beforehand so that a refused split can be seen to have written nothing.
    wchar_t szDir[CCH_MAX_PATH] = L"untouched";
    ASSERT_EQ(SplitModuleDir(GetParam().strPath, szDir), GetParam().bOk);
    EXPECT_EQ(std::wstring(szDir), GetParam().bOk ? GetParam().strDir : L"untouched");
}

// A string, not a character: L"C:" plus a wchar_t would move the pointer instead of joining text.
// The row for C:update.exe needs it, because that path has no separator of its own to keep.
const std::wstring SEP(1, PATH_SEPARATOR);

// The limit leaves out the drive: backslash, 253 letters and backslash make 255 and pass, though
// the whole text with C: is 257 long. One letter more makes 256 and is refused.
INSTANTIATE_TEST_SUITE_P(Table, SplitModuleDirTest,
                         testing::Values(SplitCase{L"C:\\Tools\\Updater\\update.exe", true, L"C:\\Tools\\Updater\\"},
                                         SplitCase{L"C:/Tools/update.exe", true, L"C:/Tools/"},
                                         SplitCase{L"/opt/quelt/quelt", true, L"/opt/quelt/"},
                                         SplitCase{L"\\\\server\\share\\q.exe", true, L"\\\\server\\share\\"},
                                         SplitCase{L"C:update.exe", true, L"C:" + SEP},
                                         // The directory may hold 255 characters, no more.
                                         SplitCase{L"C:\\" + std::wstring(253, L'a') + L"\\x.exe", true,
                                                   L"C:\\" + std::wstring(253, L'a') + L"\\"},
                                         SplitCase{L"C:\\" + std::wstring(254, L'a') + L"\\x.exe", false, L""}));

TEST(GetModuleDir, IsTheFolderOfTheRunningTest)
{
    wchar_t szDir[CCH_MAX_PATH];
    ASSERT_TRUE(GetModuleDir(szDir));
    const fs::path dir(szDir);
    EXPECT_TRUE(fs::is_directory(dir));
    // Callers append a file name directly to this folder, so the separator at its end is part of
    // the result.
    const wchar_t chLast = std::wstring(szDir).back();
    EXPECT_TRUE(chLast == L'\\' || chLast == L'/');
    bool bHasTestProgram = false;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // The stem drops the extension, so test_update and test_update.exe both match.
        bHasTestProgram |= entry.path().stem() == "test_update";
    }
    EXPECT_TRUE(bHasTestProgram);
}

// A folder as the package sits in, and the state discovery writes.
class FindFirmwareFileTest : public testing::Test {
protected:
    int Find() { return FindFirmwareFileIn(m_dir.FolderText().c_str(), m_app); }
    std::wstring File() const { return m_app.m_szFirmwareFile; }
    std::wstring Ver() const { return m_app.m_szFirmwareVer; }

    CTempDir m_dir;
    CAppState m_app;
};

// An attempt reads the package whole into memory, so a file above the
// bound is no package: refused at the package step, with its line, for a
// package found beside the program and for one named alike.
struct BoundCase {
    std::uint64_t cb;
    int nFound;
    // Compared with the whole captured text, so an accepted package must print nothing.
    const wchar_t* pszOutput;
};

// Takes the parameter through WithParamInterface because the fixture is already a testing::Test;
// TestWithParam would bring in a second one.
class PackageBoundTest : public FindFirmwareFileTest, public testing::WithParamInterface<BoundCase> {};

TEST_P(PackageBoundTest, LargerPackageIsRefused)
{
    const fs::path path = m_dir.WriteFile("KORVI_Ver1.20.bin");
    // Sparse: no disk space is used.
    fs::resize_file(path, GetParam().cb);
    {
        // The inner block ends this capture before the next one starts, so each comparison sees
        // the output of one call.
        CDebugCapture capture;
        EXPECT_EQ(Find(), GetParam().nFound);
        EXPECT_EQ(capture.Text(), GetParam().pszOutput);
    }
    CDebugCapture capture;
    // A fresh state, so nothing the folder search stored above can carry over into the search by
    // path.
    CAppState app;
    EXPECT_EQ(FindFirmwareFileAt(path.wstring().c_str(), app), GetParam().nFound);
    EXPECT_EQ(capture.Text(), GetParam().pszOutput);
}

// The bound itself is still accepted and one byte more is not. The 5 is widened before the shift
// because 5 GiB, 5368709120 bytes, does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, PackageBoundTest,
    testing::Values(BoundCase{CB_PACKAGE_MAX, 1, L""},
                    BoundCase{CB_PACKAGE_MAX + 1, 0, L"[ERROR] The package is larger than 64 MiB.\n"},
                    BoundCase{std::uint64_t{5} << 30, 0, L"[ERROR] The package is larger than 64 MiB.\n"}));

TEST_F(FindFirmwareFileTest, OnePackageGivesPathAndVersion)
{
    m_dir.WriteFile("KORVI_Ver1.20.bin", "firmware");
    m_dir.WriteFile("readme.txt");
    ASSERT_EQ(Find(), 1);
    EXPECT_EQ(File(), m_dir.FolderText() + L"KORVI_Ver1.20.bin");
    EXPECT_EQ(Ver(), L"V1.20");
}

TEST_F(FindFirmwareFileTest, SubFolderNamedBinIsSkipped)
{
    m_dir.WriteFile("KORVI_Ver1.20.bin");
    // If the folder were counted, there would be two .bin entries and the result would be 0, as in
    // the SecondBinFile row.
    m_dir.MakeDir("old.bin");
    EXPECT_EQ(Find(), 1);
    EXPECT_EQ(Ver(), L"V1.20");
}

struct FolderCase {
    const char* pszLabel;
    std::vector<const char*> files;
    int nResult;
    // Read only when nResult is 1, so the refused rows can hold nullptr.
    const wchar_t* pszVersion;
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.pszLabel;
}

class FindFirmwareFileCases : public FindFirmwareFileTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(FindFirmwareFileCases, Folder)
{
    for (const char* pszFile : GetParam().files) {
        m_dir.WriteFile(pszFile);
    }
    ASSERT_EQ(Find(), GetParam().nResult);
    if (GetParam().nResult == 1) {
        EXPECT_EQ(Ver(), GetParam().pszVersion);
        // Rows with result 1 must list the package first, as the expected path is built from the
        // first file.
        EXPECT_EQ(File(), m_dir.FolderText() + fs::path(GetParam().files.front()).wstring());
    } else {
        EXPECT_EQ(File(), L"");
        EXPECT_EQ(Ver(), L"");
    }
}

// A second .bin file makes the search give 0 even if its name could not be a package's, as
// notes.bin shows.
INSTANTIATE_TEST_SUITE_P(Table, FindFirmwareFileCases,
                         testing::Values(FolderCase{"SecondBinFile", {"KORVI_Ver1.20.bin", "notes.bin"}, 0, nullptr},
                                         FolderCase{"NoBinAtAll", {"KORVI_Ver1.20.zip", "readme.txt"}, 0, nullptr},
                                         FolderCase{"EmptyFolder", {}, 0, nullptr},
                                         FolderCase{"UpperCaseExtension", {"KORVI_Ver1.20.BIN"}, 1, L"V1.20"},
                                         FolderCase{"LeadingUnderscore", {"_KORVI_Ver1.20.bin"}, 1, L"V1.20"},
                                         FolderCase{"DoubledUnderscore", {"KORVI__Ver1.20.bin"}, 1, L"V1.20"},
                                         FolderCase{"NameRefused", {"korvi_Ver1.20.bin"}, 0, nullptr},
                                         FolderCase{"VersionTooShort", {"KORVI_Ver1.2.bin"}, 0, nullptr}),
                         [](const testing::TestParamInfo<FolderCase>& caseInfo) {
                             // The label becomes part of the test's name, so it may hold only
                             // letters, digits and underscores and must be unique in the table.
                             return std::string(caseInfo.param.pszLabel);
                         });

TEST_F(FindFirmwareFileTest, TooLongForTheBufferFailsInsteadOfCutting)
{
    // Folder + name need 260 or more characters, while folder + "*.bin"
    // still fits: the listing works and only the full path is too long.
    const std::wstring strName = L"KORVI_Ver1.20.bin";
    fs::path deep = m_dir.Path();
    // The name has 17 characters. Each round adds a separator and up to 40 letters, so the full
    // path ends at 262 or 263 characters and the folder with its separator at 245 or 246. A
    // temporary folder that is too long from the start is caught by the asserts below.
    while (deep.wstring().size() + 1 + strName.size() < 262) {
        const std::size_t cchLeft = 262 - (deep.wstring().size() + 1 + strName.size());
        deep /= std::wstring(std::min<std::size_t>(cchLeft, 40), L'd');
    }
    fs::create_directories(deep);
    std::ofstream(deep / strName).put('x');
    // Appending an empty name gives the path its closing separator.
    const std::wstring strFolder = (deep / "").wstring();
    // 5 is the length of "*.bin".
    ASSERT_LT(strFolder.size() + 5, CCH_MAX_PATH);
    ASSERT_GE(strFolder.size() + strName.size(), CCH_MAX_PATH);

    std::vector<std::wstring> listNames;
    ASSERT_TRUE(ListBinFiles(strFolder.c_str(), listNames));
    EXPECT_EQ(FindFirmwareFileIn(strFolder.c_str(), m_app), 0);
    EXPECT_EQ(File(), L"");
    EXPECT_EQ(Ver(), L"");
}

TEST_F(FindFirmwareFileTest, FolderPatternTooLongIsNotListed)
{
    const std::wstring strFolder = m_dir.FolderText() + std::wstring(CCH_MAX_PATH, L'x') + L"\\";
    // Starts with an entry to show that a failed listing also empties the list.
    std::vector<std::wstring> listNames{L"stale"};
    EXPECT_FALSE(ListBinFiles(strFolder.c_str(), listNames));
    EXPECT_TRUE(listNames.empty());
}

// The one package beside the test program is taken into the process's
// state; without it nothing is.
TEST(FindFirmwareFile, LooksBesideTheProgram)
{
    wchar_t szDir[CCH_MAX_PATH];
    ASSERT_TRUE(GetModuleDir(szDir));
    const std::wstring strPackage = std::wstring(szDir) + L"KORVI_Ver1.20.bin";
    // A package already here would be overwritten and then deleted by this test, so it stops
    // first.
    ASSERT_FALSE(fs::exists(strPackage)) << "left by an earlier run";
    CAppState& app = CAppState::Get();
    {
        std::ofstream(fs::path(strPackage), std::ios::binary) << "package";
        // Deletes the package at the end of the block, before the second search. The stream above
        // is a temporary and is closed by then.
        const struct CRemove {
            fs::path path;
            ~CRemove() { fs::remove(path); }
        } removeAfter{strPackage};
        EXPECT_EQ(FindFirmwareFile(), 1);
        EXPECT_EQ(std::wstring(app.m_szFirmwareFile), strPackage);
        EXPECT_EQ(std::wstring(app.m_szFirmwareVer), L"V1.20");
    }
    // The state outlives the first search, so it is emptied by hand; otherwise the old path would
    // still be there in the check after the second search.
    app.m_szFirmwareFile[0] = L'\0';
    app.m_szFirmwareVer[0] = L'\0';
    EXPECT_EQ(FindFirmwareFile(), 0);
    EXPECT_EQ(app.m_szFirmwareFile[0], L'\0');
}

}  // namespace
