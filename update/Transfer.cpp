#include "update/Transfer.h"

#include "base/BasePlatform.h"
#include "base/Tunable.h"
#include "device/Device.h"
#include "device/Discovery.h"
#include "device/ErrorMessage.h"
#include "update/UpdatePlatform.h"

#include <cwchar>
#include <thread>

namespace {
CTunableMs g_TransferSettle{static_cast<std::uint32_t>(TRANSFER_SETTLE_TIME.count())};
}

void SetTransferSettleTime(std::chrono::milliseconds msWait) noexcept
{
    g_TransferSettle.Set(static_cast<std::uint32_t>(msWait.count()));
}

std::chrono::milliseconds GetTransferSettleTime() noexcept
{
    return std::chrono::milliseconds(g_TransferSettle.Get());
}

bool SendFileToDevice(const wchar_t* pszDevicePath, const wchar_t* pszFile)
{
    CUsbDevice device;
    if (!device.Open(pszDevicePath)) {
        throw CErrorMessage(MSG_DEVICE_OPEN);
    }
    CPackageFile file;
    if (!file.Open(pszFile)) {
        throw CErrorMessage(MSG_FILE_OPEN);
    }
    std::uint8_t buffer[CB_TRANSFER_PIECE];
    std::uint32_t dwTotal = 0;
    std::uint32_t dwCount = 0;
    // An empty package is no firmware: reporting it sent would leave the
    // machine without any while the wizard says it is updated.
    if (!file.Read(buffer, CB_TRANSFER_PIECE, dwCount) || dwCount == 0) {
        throw CErrorMessage(MSG_FILE_READ);
    }
    while (dwCount > 0) {
        if (!device.Write(buffer, dwCount)) {
            throw CErrorMessage(MSG_DEVICE_WRITE);
        }
        dwTotal += dwCount;
        if (!file.Read(buffer, CB_TRANSFER_PIECE, dwCount)) {
            throw CErrorMessage(MSG_FILE_READ);
        }
    }
    wchar_t szCount[64];
    std::swprintf(szCount, sizeof szCount / sizeof szCount[0], L"%u bytes send\n", static_cast<unsigned>(dwTotal));
    DebugOutput(szCount);
    // The file closes before the channel.
    file.Close();
    return true;
}

int SendFirmwareProc(CAppState& app)
{
    try {
        wchar_t szPath[CCH_MAX_PATH] = {};
        FindDevicePath(szPath);
        SendFileToDevice(szPath, app.m_szFirmwareFile);
    } catch (const CErrorMessage& error) {
        DebugOutput(error.Text());
        return 0;
    }
    std::this_thread::sleep_for(GetTransferSettleTime());
    return 1;
}
