// Linked only into quelt_e2e, the end-to-end test's build of quelt: takes
// shorter times from the environment at start-up (milliseconds, each
// variable optional), through the same tunables the library tests shorten
// with CTunableScope, so a whole update runs in seconds:
//   QUELT_TEST_SPLASH_MS        the title's time
//   QUELT_TEST_SETTLE_MS        the wait after the package's last byte
//   QUELT_TEST_RESTART_POLL_MS  the restart watch's poll period
//   QUELT_TEST_WRITE_STALL_MS   the write bound (a machine that stops
//                               reading fails the transfer in seconds)
// The shipped quelt has no such hook and reads no environment variable.

#include "base/Tunable.h"
#include "device/Device.h"
#include "ui/SplashDlg.h"
#include "update/RestartWatch.h"
#include "update/Transfer.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct TEST_TUNABLE {
    const char* pszVariable;
    CTunableMs& tunable;
};

const bool g_bTimesTaken = [] {
    const TEST_TUNABLE tunables[] = {
        {"QUELT_TEST_SPLASH_MS", g_SplashTime},
        {"QUELT_TEST_SETTLE_MS", g_TransferSettleTime},
        {"QUELT_TEST_RESTART_POLL_MS", g_RestartPollPeriod},
        {"QUELT_TEST_WRITE_STALL_MS", g_WriteStallTimeout},
    };
    for (const TEST_TUNABLE& t : tunables) {
        if (const char* psz = std::getenv(t.pszVariable)) {
            const unsigned long nMs = std::strtoul(psz, nullptr, 10);
            if (nMs > 0 && nMs <= UINT32_MAX)
                t.tunable.Set(static_cast<std::uint32_t>(nMs));
        }
    }
    return true;
}();

}  // namespace
