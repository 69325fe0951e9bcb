#pragma once
// What the package file may be, for the package table (PackageTest.cpp):
// the cases every platform has, and each platform's own
// (<platform>/PackageCases<Platform>.cpp).

#include "tests/support/TempDir.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// The name every case gives its entry in the package folder.
inline constexpr const char* PACKAGE_NAME = "KORVI_Ver1.30.bin";

struct SPackageCase {
    const char* pszName;
    // Makes the entry in the folder and returns the path the transfer gets.
    std::function<std::filesystem::path(const CTempDir&)> make;
    // The package listing names it.
    bool bListed;
    // The transfer's message; nullptr: it sends cbSent bytes and succeeds.
    const wchar_t* pszMessage;
    std::size_t cbSent;
    // Releases a transfer that blocked on the entry (may be empty).
    std::function<void(const std::filesystem::path&)> unblock;
};

// The package bytes of the regular cases.
std::string PackageBytes(std::size_t cb);

std::vector<SPackageCase> PlatformPackageCases();

// Names a case in the test's output.
void PrintTo(const SPackageCase& c, std::ostream* os);
