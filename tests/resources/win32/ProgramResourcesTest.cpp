// What the built Quelt.exe carries, read back out of the file as Windows
// reads it: the pictures (ids, language, bytes), the four dialog templates
// (every field against the portable table), icon 128, the manifest and the
// version record. The program is QUELT_EXE; more builds of it (the i686
// one) can be named in QUELT_MORE_EXES, separated by ';'.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "resources/ResourceIds.h"
#include "tests/resources/ExpectedImages.h"
#include "ui/DialogTemplates.h"

namespace {
// Resources of all picture languages are stored under US English. The picture's language is in its
// id, not in the resource language.
constexpr WORD LANG_EN_US = 0x0409;

// QUELT_EXE comes first in the list, so it is there even without the environment variable.
std::vector<std::string> ProgramsUnderTest()
{
    std::vector<std::string> arr{QUELT_EXE};
    if (const char* psz = std::getenv("QUELT_MORE_EXES")) {
        std::string str(psz);
        // Splits at ';' and skips empty parts. For "a;;b" the end falls at 1, 2 and 4: "a" is
        // added, the empty part is not, then "b" is. The last part has no ';', so the end is held
        // to the string's length and the next start, one past it, ends the loop.
        for (std::size_t nPos = 0; nPos <= str.size();) {
            const std::size_t nEnd = std::min(str.find(';', nPos), str.size());
            if (nEnd > nPos)
                arr.push_back(str.substr(nPos, nEnd - nPos));
            nPos = nEnd + 1;
        }
    }
    return arr;
}

// Widens each char by itself, which fits paths in plain ASCII.
std::wstring Wide(const std::string& str)
{
    return {str.begin(), str.end()};
}

// An unreadable file gives an empty vector, which the callers check for.
std::vector<BYTE> ReadFileBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program mapped as resources only: nothing of it runs, and a program
// of the other architecture maps as well.
class CProgramModule {
public:
    // A failed load leaves the handle null and throws nothing; whoever creates the object has to
    // check Get().
    explicit CProgramModule(const std::string& strPath)
        : m_hModule(
              LoadLibraryExW(Wide(strPath).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~CProgramModule()
    {
        if (m_hModule != nullptr)
            FreeLibrary(m_hModule);
    }
    // The object owns the handle, and a copy would free it twice.
    CProgramModule(const CProgramModule&) = delete;
    CProgramModule& operator=(const CProgramModule&) = delete;

    HMODULE Get() const noexcept { return m_hModule; }

    // The bytes of one resource in one language; empty when absent.
    std::vector<BYTE> Resource(LPCWSTR pszType, LPCWSTR pszName, WORD wLang) const
    {
        HRSRC hInfo = FindResourceExW(m_hModule, pszType, pszName, wLang);
        if (hInfo == nullptr)
            return {};
        const DWORD cb = SizeofResource(m_hModule, hInfo);
        HGLOBAL hData = LoadResource(m_hModule, hInfo);
        const auto* p = hData != nullptr ? static_cast<const BYTE*>(LockResource(hData)) : nullptr;
        // LockResource returns a pointer into the mapped program. Copying the bytes lets the
        // result outlive the module.
        return p != nullptr ? std::vector<BYTE>(p, p + cb) : std::vector<BYTE>{};
    }

    // Numeric names of a type, each with the languages it is stored in.
    std::map<unsigned, std::vector<WORD>> Names(LPCWSTR pszType) const
    {
        // Works in two passes: the first adds each name with an empty list, the second fills the
        // lists with languages. A type that the program does not have leaves the map empty.
        std::map<unsigned, std::vector<WORD>> map;
        EnumResourceNamesW(m_hModule, pszType, &CProgramModule::OnName, reinterpret_cast<LONG_PTR>(&map));
        for (auto& [nId, arrLangs] : map)
            EnumResourceLanguagesW(m_hModule, pszType, MAKEINTRESOURCEW(nId), &CProgramModule::OnLanguage,
                                   reinterpret_cast<LONG_PTR>(&arrLangs));
        return map;
    }

private:
    static BOOL CALLBACK OnName(HMODULE, LPCWSTR, LPWSTR pszName, LONG_PTR lParam)
    {
        // String names get an id no picture has, so they show up as extras.
        auto& map = *reinterpret_cast<std::map<unsigned, std::vector<WORD>>*>(lParam);
        // The index operator is used only to insert the key. 0x10000 lies above every 16-bit id,
        // so it cannot collide with a numeric name.
        map[IS_INTRESOURCE(pszName) ? static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pszName)) : 0x10000u];
        return TRUE;
    }
    static BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD wLang, LONG_PTR lParam)
    {
        // lParam is the address of one map entry's list. It stays valid because no keys are added
        // during the second pass.
        reinterpret_cast<std::vector<WORD>*>(lParam)->push_back(wLang);
        return TRUE;
    }

    // Null if the program could not be loaded; otherwise owned here and freed in the destructor.
    HMODULE m_hModule;
};

// Reads a resource's fields in order, failing the test on an overrun.
class CReader {
public:
    // Keeps a reference, so the vector must outlive the reader.
    explicit CReader(const std::vector<BYTE>& arr) : m_arr(arr) {}

    bool Ok() const noexcept { return m_bOk; }
    // Uses >= because AlignTo and Skip move the position without a bounds check and can take it
    // past the end.
    bool AtEnd() const noexcept { return m_nPos >= m_arr.size(); }

    template <typename T>
    T Get()
    {
        T value{};
        // An overrun returns zero and clears m_bOk for good, so a caller can read a whole
        // structure and ask Ok() once at the end. The position stays put, and the bytes are copied
        // with memcpy because fields need not be aligned in memory.
        if (m_nPos + sizeof(T) > m_arr.size()) {
            m_bOk = false;
            return value;
        }
        std::memcpy(&value, m_arr.data() + m_nPos, sizeof(T));
        m_nPos += sizeof(T);
        return value;
    }
    std::wstring Text()
    {
        std::wstring str;
        // Stops at the terminating zero, which is consumed but not stored. The m_bOk test ends the
        // loop when the data runs out before a terminator.
        for (wchar_t ch = Get<wchar_t>(); m_bOk && ch != 0; ch = Get<wchar_t>())
            str.push_back(ch);
        return str;
    }
    // A name or an ordinal: 0 is none, 0xFFFF an ordinal, else a text.
    std::wstring NameOrOrdinal()
    {
        const WORD w = Get<WORD>();
        if (w == 0)
            return L"";
        if (w == 0xFFFF)
            return L"#" + std::to_wstring(Get<WORD>());
        // The word just read was the first character of the text, so the reader steps back to read
        // it again as part of the string.
        m_nPos -= sizeof(WORD);
        return Text();
    }
    // Rounds the position up to a multiple of n, counted from the start of the resource: with n =
    // 4, 90 becomes 92 and 92 stays.
    void AlignTo(std::size_t n) { m_nPos = (m_nPos + n - 1) / n * n; }
    void Skip(std::size_t n) { m_nPos += n; }

private:
    const std::vector<BYTE>& m_arr;
    std::size_t m_nPos = 0;
    bool m_bOk = true;
};

class ProgramResources : public ::testing::TestWithParam<std::string> {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use Module()
    // without checking the handle.
    void SetUp() override
    {
        m_pModule = std::make_unique<CProgramModule>(GetParam());
        ASSERT_NE(m_pModule->Get(), nullptr) << GetParam() << ": error " << GetLastError();
    }
    const CProgramModule& Module() const { return *m_pModule; }

    // The machine the file is built for, from its PE header.
    WORD Machine() const
    {
        const std::vector<BYTE> arr = ReadFileBytes(GetParam());
        // 0x40 bytes reach just past the four-byte offset at 0x3C, so the copy below stays inside
        // the file.
        if (arr.size() < 0x40)
            return 0;
        LONG nPeOffset = 0;
        std::memcpy(&nPeOffset, arr.data() + 0x3C, sizeof nPeOffset);
        WORD wMachine = 0;
        // The offset leads to the four-byte PE signature, with the two-byte machine field right
        // behind it, so six bytes must be available. A bad offset leaves the result at 0, which
        // the caller rejects.
        if (nPeOffset > 0 && static_cast<std::size_t>(nPeOffset) + 6 <= arr.size())
            std::memcpy(&wMachine, arr.data() + nPeOffset + 4, sizeof wMachine);
        return wMachine;
    }

private:
    std::unique_ptr<CProgramModule> m_pModule;
};

// ---- Pictures ----------------------------------------------------------

TEST_P(ProgramResources, HoldsEveryPictureOnceInUsEnglishWithTheBytesOfItsFile)
{
    const auto mapNames = Module().Names(L"PNG");
    std::set<unsigned> setExpected;
    for (unsigned nBase : ARR_LANG_BASES)
        for (unsigned nRel : ARR_PRESENT_IDS)
            setExpected.insert(nBase + nRel);
    // Two pictures that shared an id would merge in the set and make the count too small.
    ASSERT_EQ(setExpected.size(), CN_PICTURES);

    std::set<unsigned> setFound;
    for (const auto& [nId, arrLangs] : mapNames) {
        setFound.insert(nId);
        // Comparing the whole list catches both a wrong language and a picture stored a second
        // time under another one.
        EXPECT_EQ(arrLangs, std::vector<WORD>{LANG_EN_US}) << "picture " << std::hex << nId;
    }
    EXPECT_EQ(setFound, setExpected);

    for (unsigned nId : setExpected) {
        char szFile[32];
        // Splits the id back into block and number: 0x0904 gives "/0900/04.png".
        std::snprintf(szFile, sizeof szFile, "/%04X/%02u.png", nId & 0xFF00u, nId & 0xFFu);
        const std::vector<BYTE> arrFile = ReadFileBytes(std::string(QUELT_IMAGES_DIR) + szFile);
        ASSERT_FALSE(arrFile.empty()) << szFile;
        const std::vector<BYTE> arrResource = Module().Resource(L"PNG", MAKEINTRESOURCEW(nId), LANG_EN_US);
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not thousands of
        // bytes.
        EXPECT_TRUE(arrResource == arrFile)
            << szFile << ": " << arrResource.size() << " bytes in the program, " << arrFile.size() << " in the file";
    }
}

// ---- Dialog templates --------------------------------------------------

// The DIALOGEX resource parsed field by field and held against the
// portable template of the same id, which the other backend builds from.
void ExpectTemplateMatches(const std::vector<BYTE>& arrRes, const FW_DIALOG_TEMPLATE& tpl)
{
    // Each read moves the position on, so the checks below must stay in the order of the
    // resource's fields. Moving, adding or leaving out one read shifts everything after it.
    CReader rd(arrRes);
    EXPECT_EQ(rd.Get<WORD>(), 1) << "dlgVer";
    EXPECT_EQ(rd.Get<WORD>(), 0xFFFF) << "signature: an extended template";
    EXPECT_EQ(rd.Get<DWORD>(), 0u) << "helpID";
    EXPECT_EQ(rd.Get<DWORD>(), tpl.dwExStyle) << "exStyle";
    EXPECT_EQ(rd.Get<DWORD>(), tpl.dwStyle) << "style";
    const WORD nItems = rd.Get<WORD>();
    EXPECT_EQ(nItems, tpl.controls.size()) << "control count";
    EXPECT_EQ(rd.Get<short>(), tpl.x);
    EXPECT_EQ(rd.Get<short>(), tpl.y);
    EXPECT_EQ(rd.Get<short>(), tpl.cx);
    EXPECT_EQ(rd.Get<short>(), tpl.cy);
    EXPECT_EQ(rd.NameOrOrdinal(), L"") << "menu";
    EXPECT_EQ(rd.NameOrOrdinal(), L"") << "window class";
    EXPECT_EQ(rd.Text(), L"") << "caption";
    // The font fields are present only when this style bit is set. Without it the reads below
    // would take control data for a font, so the check is fatal.
    ASSERT_TRUE((tpl.dwStyle & DS_SETFONT) != 0);
    EXPECT_EQ(rd.Get<WORD>(), tpl.nPointSize) << "point size";
    EXPECT_EQ(rd.Get<WORD>(), tpl.nWeight) << "weight";
    EXPECT_EQ(rd.Get<BYTE>() != 0, tpl.bItalic) << "italic";
    EXPECT_EQ(rd.Get<BYTE>(), 0) << "character set";
    EXPECT_EQ(rd.Text(), tpl.pszFaceName) << "font";

    // Bounded by both counts. A difference has already been reported above, and the loop must not
    // index past the shorter side.
    for (std::size_t i = 0; i < nItems && i < tpl.controls.size(); ++i) {
        const FW_CONTROL_TEMPLATE& ctl = tpl.controls[i];
        SCOPED_TRACE("control " + std::to_string(i) + " (" + std::to_string(ctl.nId) + ")");
        // Controls start on a four-byte boundary, and the text before them can end in between.
        rd.AlignTo(4);
        EXPECT_EQ(rd.Get<DWORD>(), 0u) << "helpID";
        EXPECT_EQ(rd.Get<DWORD>(), 0u) << "exStyle";
        EXPECT_EQ(rd.Get<DWORD>(), ctl.dwStyle) << "style";
        EXPECT_EQ(rd.Get<short>(), ctl.x);
        EXPECT_EQ(rd.Get<short>(), ctl.y);
        EXPECT_EQ(rd.Get<short>(), ctl.cx);
        EXPECT_EQ(rd.Get<short>(), ctl.cy);
        EXPECT_EQ(rd.Get<DWORD>(), ctl.nId) << "id";
        // The button class, as its ordinal or by name.
        std::wstring strClass = rd.NameOrOrdinal();
        for (wchar_t& ch : strClass)
            ch = static_cast<wchar_t>(towupper(ch));
        // A predefined class is stored as an ordinal, and 0x80, the button, reads back as "#128".
        // The upper-casing above makes "Button" match as well.
        EXPECT_TRUE(strClass == L"#128" || strClass == L"BUTTON") << "class";
        EXPECT_EQ(rd.NameOrOrdinal(), ctl.pszText) << "text";
        // The length word comes first and that many bytes are passed over, so the next control is
        // found even if creation data is present.
        rd.Skip(rd.Get<WORD>());  // creation data
    }
    EXPECT_TRUE(rd.Ok()) << "the template ends early";
    // Allows up to three bytes of padding at the end: data that stops at 90 in a 92-byte resource
    // still counts as complete.
    rd.AlignTo(4);
    EXPECT_TRUE(rd.AtEnd()) << "the template holds more than the table";
}

TEST_P(ProgramResources, DialogTemplatesMatchThePortableTableFieldForField)
{
    const auto mapDialogs = Module().Names(MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    std::set<unsigned> setIds;
    for (const auto& [nId, arrLangs] : mapDialogs) {
        setIds.insert(nId);
        EXPECT_EQ(arrLangs, std::vector<WORD>{LANG_EN_US}) << "dialog " << nId;
    }
    // Compares the whole set, so an extra dialog in the program fails as well as a missing one.
    EXPECT_EQ(setIds, (std::set<unsigned>{IDD_QUELT_DIALOG, IDD_SPLASH, IDD_POPUP, IDD_POPUP_NOBUTTON}));

    for (unsigned nId : std::initializer_list<unsigned>{IDD_QUELT_DIALOG, IDD_SPLASH, IDD_POPUP, IDD_POPUP_NOBUTTON}) {
        SCOPED_TRACE("dialog " + std::to_string(nId));
        const FW_DIALOG_TEMPLATE* pTpl = FindDialogTemplate(nId);
        ASSERT_NE(pTpl, nullptr);
        const std::vector<BYTE> arrRes = Module().Resource(MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(nId), LANG_EN_US);
        ASSERT_FALSE(arrRes.empty());
        ExpectTemplateMatches(arrRes, *pTpl);
    }
}

// The parser above must see a difference in any field: a copy of the main
// window's template with one field changed at a time fails it.
TEST(ProgramResourcesCheck, AChangedFieldOfATemplateIsSeen)
{
    const FW_DIALOG_TEMPLATE& tplMain = *FindDialogTemplate(IDD_QUELT_DIALOG);
    // A copy of its own lets each case change controls without touching the shared table.
    std::vector<FW_CONTROL_TEMPLATE> arrControls(tplMain.controls.begin(), tplMain.controls.end());

    struct CASE {
        const char* pszField;
        void (*pfnChange)(FW_DIALOG_TEMPLATE&, std::vector<FW_CONTROL_TEMPLATE>&);
    };
    // Each change must lead to a value the main template does not have already, or the case has
    // nothing to detect: clearing the extended style shows only if it was not zero. The indexes
    // need a template of at least three controls.
    const CASE arrCases[] = {
        {"style", [](FW_DIALOG_TEMPLATE& t, auto&) { t.dwStyle |= WS_CAPTION; }},
        {"exStyle", [](FW_DIALOG_TEMPLATE& t, auto&) { t.dwExStyle = 0; }},
        {"width", [](FW_DIALOG_TEMPLATE& t, auto&) { t.cx += 1; }},
        {"font", [](FW_DIALOG_TEMPLATE& t, auto&) { t.pszFaceName = L"Tahoma"; }},
        {"point size", [](FW_DIALOG_TEMPLATE& t, auto&) { t.nPointSize = 9; }},
        {"control id", [](FW_DIALOG_TEMPLATE&, auto& c) { c[1].nId = 1004; }},
        {"control style", [](FW_DIALOG_TEMPLATE&, auto& c) { c[2].dwStyle |= BS_DEFPUSHBUTTON; }},
        {"control place", [](FW_DIALOG_TEMPLATE&, auto& c) { c[0].y -= 1; }},
        {"control text", [](FW_DIALOG_TEMPLATE&, auto& c) { c[0].pszText = L"OK"; }},
        {"control order", [](FW_DIALOG_TEMPLATE&, auto& c) { std::swap(c[0], c[1]); }},
    };
    CProgramModule module(QUELT_EXE);
    ASSERT_NE(module.Get(), nullptr);
    const std::vector<BYTE> arrRes =
        module.Resource(MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(IDD_QUELT_DIALOG), LANG_EN_US);
    for (const CASE& c : arrCases) {
        // Starts again from the unchanged template in each round, so exactly one change is tested
        // at a time.
        FW_DIALOG_TEMPLATE tpl = tplMain;
        std::vector<FW_CONTROL_TEMPLATE> arr = arrControls;
        c.pfnChange(tpl, arr);
        // arr is declared outside the inner block, so the controls it holds still exist while the
        // comparison runs.
        tpl.controls = arr;
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            // Failures raised here go into results and not into the test's own outcome while the
            // reporter is in scope. The inner braces end that scope before the count is checked,
            // so the check itself is reported normally.
            ExpectTemplateMatches(arrRes, tpl);
        }
        EXPECT_GT(results.size(), 0) << "a changed " << c.pszField << " passed";
    }
}

// ---- Icon, manifest, version record ------------------------------------

TEST_P(ProgramResources, Icon128HoldsFiveSquareSizesAt32Bits)
{
    const std::vector<BYTE> arrGroup =
        Module().Resource(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(IDI_QUELT), LANG_EN_US);
    ASSERT_FALSE(arrGroup.empty());
    CReader rd(arrGroup);
    EXPECT_EQ(rd.Get<WORD>(), 0);
    EXPECT_EQ(rd.Get<WORD>(), 1) << "an icon";
    const WORD nCount = rd.Get<WORD>();
    // A multiset keeps duplicates, so one size stored twice fails even if all five sizes are
    // present.
    std::multiset<unsigned> setSizes;
    // Each entry takes 14 bytes: 1 + 1 + 2 + 2 + 2 + 4 + 2. The Ok() test stops the loop when the
    // count claims more entries than the data holds.
    for (WORD i = 0; i < nCount && rd.Ok(); ++i) {
        const BYTE cx = rd.Get<BYTE>();
        const BYTE cy = rd.Get<BYTE>();
        rd.Skip(2);      // colours, reserved
        rd.Get<WORD>();  // planes
        const WORD nBits = rd.Get<WORD>();
        const DWORD cbImage = rd.Get<DWORD>();
        const WORD nIconId = rd.Get<WORD>();
        EXPECT_EQ(cx, cy);
        EXPECT_EQ(nBits, 32);
        // Width and height are single bytes, so 256 does not fit and is stored as 0.
        setSizes.insert(cx == 0 ? 256u : cx);
        // Each image is there, of the size the group gives, and loads.
        std::vector<BYTE> arrImage =
            Module().Resource(MAKEINTRESOURCEW(3) /* RT_ICON */, MAKEINTRESOURCEW(nIconId), LANG_EN_US);
        // The group entry repeats the byte count of the image it points to, so the two must agree.
        EXPECT_EQ(arrImage.size(), cbImage) << "icon image " << nIconId;
        const int nSize = cx == 0 ? 256 : cx;
        // Windows has to accept the image as an icon, which a size check alone would not show. An
        // absent image skips the call and fails on the null handle.
        HICON hIcon = arrImage.empty() ? nullptr
                                       : CreateIconFromResourceEx(arrImage.data(), static_cast<DWORD>(arrImage.size()),
                                                                  TRUE, 0x00030000, nSize, nSize, 0);
        EXPECT_NE(hIcon, nullptr) << "icon image " << nIconId;
        if (hIcon != nullptr)
            DestroyIcon(hIcon);
    }
    EXPECT_TRUE(rd.Ok());
    EXPECT_EQ(setSizes, (std::multiset<unsigned>{16, 24, 32, 48, 256}));
}

// The attributes of the first element <pszElement .../> after pszAfter.
std::map<std::string, std::string> Attributes(const std::string& strXml, const char* pszElement,
                                              const char* pszAfter = "")
{
    std::map<std::string, std::string> map;
    // An empty pszAfter is found at position 0, so the search then covers the whole text. If the
    // marker is missing, the map stays empty.
    const std::size_t nStart = strXml.find(pszAfter);
    if (nStart == std::string::npos)
        return map;
    std::smatch m;
    const std::string strRest = strXml.substr(nStart);
    // The word boundary keeps a longer element name with the same beginning from matching. The
    // group may also take in the closing slash, which the attribute pattern below ignores.
    if (!std::regex_search(strRest, m, std::regex(std::string("<") + pszElement + "\\b([^>]*)/?>")))
        return map;
    const std::string strAttrs = m[1].str();
    const std::regex reAttr("([A-Za-z:]+)\\s*=\\s*\"([^\"]*)\"");
    // The iterator refers to both the text and the expression, so both have to be named variables
    // that outlive the loop.
    for (auto it = std::sregex_iterator(strAttrs.begin(), strAttrs.end(), reAttr); it != std::sregex_iterator(); ++it)
        map[(*it)[1].str()] = (*it)[2].str();
    return map;
}

TEST_P(ProgramResources, ManifestAsksForCommonControls6AsInvokerAndPerMonitorDpiForItsProcessor)
{
    EXPECT_EQ(Module().Names(MAKEINTRESOURCEW(24) /* RT_MANIFEST */).size(), 1u) << "one manifest";
    const std::vector<BYTE> arr = Module().Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), LANG_EN_US);
    ASSERT_FALSE(arr.empty()) << "manifest 1 (the process's)";
    const std::string strXml(arr.begin(), arr.end());

    const WORD wMachine = Machine();
    ASSERT_TRUE(wMachine == IMAGE_FILE_MACHINE_AMD64 || wMachine == IMAGE_FILE_MACHINE_I386) << wMachine;
    const std::string strArch = wMachine == IMAGE_FILE_MACHINE_AMD64 ? "amd64" : "x86";

    // Starting at the dependency passes over an assemblyIdentity that stands earlier and describes
    // the program itself. The map is not const because the index operator inserts: an absent
    // attribute reads as an empty string and fails its comparison.
    auto mapDep = Attributes(strXml, "assemblyIdentity", "<dependentAssembly");
    EXPECT_EQ(mapDep["type"], "win32");
    EXPECT_EQ(mapDep["name"], "Microsoft.Windows.Common-Controls");
    EXPECT_EQ(mapDep["version"], "6.0.0.0");
    EXPECT_EQ(mapDep["processorArchitecture"], strArch);
    EXPECT_EQ(mapDep["publicKeyToken"], "6595b64144ccf1df");
    EXPECT_EQ(mapDep["language"], "*");

    auto mapLevel = Attributes(strXml, "requestedExecutionLevel");
    EXPECT_EQ(mapLevel["level"], "asInvoker");
    EXPECT_EQ(mapLevel["uiAccess"], "false");

    // Per-monitor v2 (Windows 10 1703 on), per monitor before it, and per
    // monitor for 8.1 ("true/pm"): the program scales itself on each
    // screen, the system stretches no bitmap.
    std::smatch m;
    // The lazy group between the two runs of whitespace takes the value without line breaks or
    // indentation around it.
    ASSERT_TRUE(std::regex_search(strXml, m, std::regex("<dpiAware\\b[^>]*>\\s*([^<]*?)\\s*</dpiAware>")));
    EXPECT_EQ(m[1].str(), "true/pm");
    ASSERT_TRUE(std::regex_search(
        strXml, m,
        std::regex("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">\\s*([^<]*?)\\s*"
                   "</dpiAwareness>")));
    EXPECT_EQ(m[1].str(), "PerMonitorV2, PerMonitor");
}

std::wstring VersionText(const std::vector<BYTE>& arrInfo, const wchar_t* pszName)
{
    void* p = nullptr;
    UINT cch = 0;
    // The table name joins language and code page in hex: 0409 is US English and 04B0 is 1200,
    // Unicode. It has to match the translation pair that the test below checks.
    const std::wstring strKey = std::wstring(L"\\StringFileInfo\\040904B0\\") + pszName;
    if (!VerQueryValueW(arrInfo.data(), strKey.c_str(), &p, &cch) || p == nullptr)
        return L"<none>";
    return static_cast<const wchar_t*>(p);
}

TEST_P(ProgramResources, VersionRecordSays120InUsEnglishUnicodeForAnApplication)
{
    const std::wstring strPath = Wide(GetParam());
    const DWORD cb = GetFileVersionInfoSizeW(strPath.c_str(), nullptr);
    ASSERT_GT(cb, 0u);
    // The pointers that VerQueryValueW returns lead into this buffer, so it has to stay unchanged
    // while they are in use.
    std::vector<BYTE> arrInfo(cb);
    ASSERT_TRUE(GetFileVersionInfoW(strPath.c_str(), 0, cb, arrInfo.data()));

    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT cbFixed = 0;
    ASSERT_TRUE(VerQueryValueW(arrInfo.data(), L"\\", reinterpret_cast<void**>(&pFixed), &cbFixed));
    ASSERT_NE(pFixed, nullptr);
    EXPECT_EQ(pFixed->dwSignature, 0xFEEF04BDu);
    // The high word is the first number and the low word the second, so 0x00010000 reads 1.0; the
    // LS half holds the last two numbers in the same way.
    EXPECT_EQ(pFixed->dwFileVersionMS, 0x00010000u) << "file version 1.0.0.0";
    EXPECT_EQ(pFixed->dwFileVersionLS, 0u);
    EXPECT_EQ(pFixed->dwProductVersionMS, 0x00010000u) << "product version 1.0.0.0";
    EXPECT_EQ(pFixed->dwProductVersionLS, 0u);
    EXPECT_EQ(pFixed->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD* pTranslations = nullptr;
    UINT cbTranslations = 0;
    ASSERT_TRUE(VerQueryValueW(arrInfo.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pTranslations),
                               &cbTranslations));
    // A translation is two words, language and code page, so four bytes mean exactly one. This
    // also covers the two reads that follow.
    ASSERT_EQ(cbTranslations, 4u) << "one string table";
    EXPECT_EQ(pTranslations[0], 0x0409);
    EXPECT_EQ(pTranslations[1], 1200);

    EXPECT_EQ(VersionText(arrInfo, L"FileVersion"), L"1.20");
    EXPECT_EQ(VersionText(arrInfo, L"ProductVersion"), L"1.20");
    EXPECT_EQ(VersionText(arrInfo, L"CompanyName"), L"Quelt");
    EXPECT_EQ(VersionText(arrInfo, L"ProductName"), L"Quelt");
    EXPECT_EQ(VersionText(arrInfo, L"OriginalFilename"), L"Quelt.exe");
}

std::string ProgramName(const ::testing::TestParamInfo<std::string>& param)
{
    // Names by position, since a path holds characters that test names may not contain. Program0
    // is QUELT_EXE and the extra builds follow in the order given.
    return "Program" + std::to_string(param.index);
}

// The list is made when GoogleTest registers the tests, so QUELT_MORE_EXES has to be set before
// the test program starts.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramResources, ::testing::ValuesIn(ProgramsUnderTest()), ProgramName);

}  // namespace
