#pragma once
// What every fuzz target shares: a property check that stops the run with
// the broken property (libFuzzer then saves the input), and a reader that
// cuts the fuzzer's bytes into fields.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                          \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// Takes fields off the front of the input: single bytes, and texts that
// end at a zero byte (or at the end of the input).
class CFuzzInput {
public:
    CFuzzInput(const std::uint8_t* pData, std::size_t cb) : m_bytes(reinterpret_cast<const char*>(pData), cb) {}

    std::uint8_t Byte()
    {
        if (m_bytes.empty()) {
            return 0;
        }
        const auto b = static_cast<std::uint8_t>(m_bytes.front());
        m_bytes.remove_prefix(1);
        return b;
    }
    std::string_view Field()
    {
        const std::size_t nEnd = m_bytes.find('\0');
        const std::string_view str = m_bytes.substr(0, nEnd);
        m_bytes.remove_prefix(nEnd == std::string_view::npos ? m_bytes.size() : nEnd + 1);
        return str;
    }
    std::string_view Rest()
    {
        const std::string_view str = m_bytes;
        m_bytes = {};
        return str;
    }

private:
    std::string_view m_bytes;
};
