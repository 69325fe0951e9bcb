/*
 * Creates a uniquely named folder in the constructor, resolves the helpers' relative paths against
 * it, and deletes the whole tree in the destructor. Failing to create or write throws; failing to
 * remove is ignored.
 */
#include "tests/support/TempDir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

CTempDir::CTempDir()
{
    // Shared by all objects in the process, so two made at the same clock reading still get
    // different names.
    static std::atomic<unsigned> s_nCounter{0};
    const auto nStamp = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int nTry = 0; nTry < 100; ++nTry) {
        fs::path candidate =
            fs::temp_directory_path() / ("quelt-test-" + std::to_string(nStamp) + "-" + std::to_string(s_nCounter++));
        // False means that the name was already taken, so another process's folder is not adopted
        // and the next number is tried.
        if (fs::create_directory(candidate)) {
            m_path = fs::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

CTempDir::~CTempDir()
{
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::wstring CTempDir::FolderText() const
{
    // Joining an empty name only adds the separator: /tmp/a becomes /tmp/a/.
    return (m_path / "").wstring();
}

fs::path CTempDir::WriteFile(const fs::path& relPath, std::string_view bytes) const
{
    const fs::path full = m_path / relPath;
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + full.string());
    }
    return full;
}

fs::path CTempDir::MakeDir(const fs::path& relPath) const
{
    const fs::path full = m_path / relPath;
    fs::create_directories(full);
    return full;
}
