#pragma once
// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes.

#include <filesystem>
#include <string>
#include <string_view>

class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The folder as the update logic takes it: wide, ending in a separator.
    std::wstring FolderText() const;

    // Creates a file (with parent folders) holding the given bytes.
    std::filesystem::path WriteFile(const std::filesystem::path& relPath, std::string_view bytes = {}) const;
    std::filesystem::path MakeDir(const std::filesystem::path& relPath) const;

private:
    std::filesystem::path m_path;
};
