// Linked only into quelt_e2e, the end-to-end test's build of quelt: takes
// a shorter write bound from QUELT_TEST_WRITE_STALL_MS (milliseconds) at
// start-up, so a machine that stops reading fails the transfer in seconds.
// The shipped quelt has no such hook and reads no environment variable.

#include "device/Device.h"

#include <cstdint>
#include <cstdlib>

namespace {

const bool g_bBoundTaken = [] {
    if (const char* psz = std::getenv("QUELT_TEST_WRITE_STALL_MS")) {
        const unsigned long nMs = std::strtoul(psz, nullptr, 10);
        if (nMs > 0 && nMs <= UINT32_MAX) {
            g_WriteStallTimeout.Set(static_cast<std::uint32_t>(nMs));
        }
    }
    return true;
}();

}  // namespace
