// GDI+ runs for the whole test program, started as the application starts
// it (no background thread, notification hook), so images decode here just
// as they do in the program.

#include <gtest/gtest.h>

#include <memory>

#include "resources/win32/GdiplusSession.h"

namespace {

class CGdiplusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_pSession = std::make_unique<CGdiplusSession>();
        ASSERT_TRUE(m_pSession->IsStarted());
    }
    void TearDown() override { m_pSession.reset(); }

private:
    std::unique_ptr<CGdiplusSession> m_pSession;
};

[[maybe_unused]] ::testing::Environment* const s_pEnvironment =
    ::testing::AddGlobalTestEnvironment(new CGdiplusEnvironment);

}  // namespace
