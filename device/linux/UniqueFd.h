#pragma once
// A descriptor owned for its life: closed when the owner goes or takes
// another one.

#include <unistd.h>

#include <utility>

class CUniqueFd {
public:
    CUniqueFd() noexcept = default;
    explicit CUniqueFd(int fd) noexcept : m_fd(fd) {}
    ~CUniqueFd() { Reset(); }
    CUniqueFd(CUniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept
    {
        if (this != &other) {
            Reset(std::exchange(other.m_fd, -1));
        }
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;

    int Get() const noexcept { return m_fd; }
    bool IsValid() const noexcept { return m_fd >= 0; }
    // Closes what is held (a negative fd holds nothing) and holds fd.
    void Reset(int fd = -1) noexcept
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    // Hands the descriptor over without closing it.
    int Release() noexcept { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};
