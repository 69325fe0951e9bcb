// Streaming a 16 MiB package through SendFileToDevice into the simulated
// machine, without and with the sending pop-up's progress relay (its
// reports once per piece, throttled), beside plain loops of 2048-byte
// writes into the same kind of sink. The transfer should keep pace with the
// plain loop, and reporting should cost it nothing measurable.

#include "device/Device.h"
#include "device/linux/DeviceNode.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempDir.h"
#include "ui/ProgressPainter.h"
#include "update/Transfer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr std::size_t CB_PACKAGE = 16u << 20;

SSimScenario Sink()
{
    SSimScenario scenario;
    scenario.bKeepBytes = false;
    return scenario;
}

const CTempDir& PackageDir()
{
    static const CTempDir dir;
    static const bool bWritten = [] {
        std::string bytes(CB_PACKAGE, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 131);
        }
        dir.WriteFile("KORVI_Ver1.30.bin", bytes);
        return true;
    }();
    (void)bWritten;
    return dir;
}

// Waits until the machine has taken the whole stream, so both sides pay
// for the sink as well.
void AwaitSink(benchmark::State& state, const CSimMachine& machine)
{
    if (!machine.WaitForBytes(CB_PACKAGE, std::chrono::seconds(60))) {
        state.SkipWithError("the machine did not get every byte");
    }
}

void SendFile(benchmark::State& state, bool bProgress)
{
    const std::wstring strFile = (PackageDir().Path() / "KORVI_Ver1.30.bin").wstring();
    CSimMachine machine(Sink());
    for (auto _ : state) {
        state.PauseTiming();
        machine.ClearRecord();
        // No window: the relay does all its work but the post itself.
        CProgressRelay relay(0);
        state.ResumeTiming();
        // Its byte-count line goes to standard error, once per run.
        SendFileToDevice(machine.NodePath().c_str(), strFile.c_str(), bProgress ? &relay : nullptr);
        AwaitSink(state, machine);
        if (bProgress && relay.Latest().qwSent != CB_PACKAGE)
            state.SkipWithError("the relay missed the last byte");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(CB_PACKAGE));
}

void BM_SendFileToDevice(benchmark::State& state)
{
    SendFile(state, false);
}

void BM_SendFileToDeviceWithProgress(benchmark::State& state)
{
    SendFile(state, true);
}

// The plain loop: the same bytes from memory, 2048 at a time, straight to
// the sink's descriptor. With bSplit each piece goes out as 2047 + 1, the
// platform writes the 64-byte rule makes.
void PlainLoop(benchmark::State& state, bool bSplit)
{
    std::vector<std::uint8_t> buffer(2048, 0x5A);
    CSimMachine machine(Sink());
    for (auto _ : state) {
        state.PauseTiming();
        machine.ClearRecord();
        state.ResumeTiming();
        const int fd = OpenDeviceNode(machine.NodePath());
        if (fd < 0) {
            state.SkipWithError("open");
            break;
        }
        for (std::size_t done = 0; done < CB_PACKAGE; done += buffer.size()) {
            if (bSplit) {
                benchmark::DoNotOptimize(::write(fd, buffer.data(), buffer.size() - 1));
                benchmark::DoNotOptimize(::write(fd, buffer.data() + buffer.size() - 1, 1));
            } else {
                benchmark::DoNotOptimize(::write(fd, buffer.data(), buffer.size()));
            }
        }
        AwaitSink(state, machine);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(CB_PACKAGE));
}

void BM_PlainWrites2048(benchmark::State& state)
{
    PlainLoop(state, false);
}

void BM_PlainWrites2047Plus1(benchmark::State& state)
{
    PlainLoop(state, true);
}

BENCHMARK(BM_SendFileToDevice)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendFileToDeviceWithProgress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrites2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrites2047Plus1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
