#include "app/QueltApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

TEST(QueltApp, ConstructionZeroFillsBothTexts)
{
    // Construct over dirty memory: every character must be written, not
    // just the first.
    alignas(CQueltApp) unsigned char storage[sizeof(CQueltApp)];
    std::fill(std::begin(storage), std::end(storage), static_cast<unsigned char>(0xAB));
    auto* pApp = new (storage) CQueltApp;
    EXPECT_TRUE(std::all_of(std::begin(pApp->m_szFirmwareFile), std::end(pApp->m_szFirmwareFile),
                            [](wchar_t ch) { return ch == L'\0'; }));
    EXPECT_TRUE(std::all_of(std::begin(pApp->m_szFirmwareVer), std::end(pApp->m_szFirmwareVer),
                            [](wchar_t ch) { return ch == L'\0'; }));
    EXPECT_EQ(pApp->m_wLangBase, 0u);
    pApp->~CQueltApp();
}

TEST(QueltApp, BuffersHaveTheirCapacities)
{
    EXPECT_EQ(std::size(theApp.m_szFirmwareFile), 260u);
    EXPECT_EQ(std::size(theApp.m_szFirmwareVer), 256u);
}

TEST(QueltApp, ItsStateIsTheProcessStateAndStaysSo)
{
    // The layers below the application reach the state only through
    // CAppState::Get(); it must be the global object's, also while a second
    // application object (as here) lives and after it is gone.
    EXPECT_EQ(&CAppState::Get(), static_cast<CAppState*>(&theApp));
    {
        CQueltApp other;
        EXPECT_EQ(&CAppState::Get(), static_cast<CAppState*>(&theApp));
    }
    EXPECT_EQ(&CAppState::Get(), static_cast<CAppState*>(&theApp));
}
