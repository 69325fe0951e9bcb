#pragma once
// A time the program always uses at its real value, and that tests and the
// demo may shorten, so that a suite waits on real timers only where a test
// is about that timer. Set it before the code that reads it runs; reading
// and setting are safe from any thread.

#include <atomic>
#include <cstdint>

class CTunableMs {
public:
    explicit constexpr CTunableMs(std::uint32_t msReal) noexcept : m_msReal(msReal), m_msValue(msReal) {}
    CTunableMs(const CTunableMs&) = delete;
    CTunableMs& operator=(const CTunableMs&) = delete;

    std::uint32_t Get() const noexcept { return m_msValue.load(std::memory_order_relaxed); }
    std::uint32_t Real() const noexcept { return m_msReal; }
    void Set(std::uint32_t msValue) noexcept { m_msValue.store(msValue, std::memory_order_relaxed); }
    void Restore() noexcept { Set(m_msReal); }

private:
    const std::uint32_t m_msReal;
    std::atomic<std::uint32_t> m_msValue;
};

// Shortens a tunable time for a scope (a test) and restores the real value.
class CTunableScope {
public:
    CTunableScope(CTunableMs& tunable, std::uint32_t msValue) noexcept : m_tunable(tunable) { m_tunable.Set(msValue); }
    ~CTunableScope() { m_tunable.Restore(); }
    CTunableScope(const CTunableScope&) = delete;
    CTunableScope& operator=(const CTunableScope&) = delete;

private:
    CTunableMs& m_tunable;
};
