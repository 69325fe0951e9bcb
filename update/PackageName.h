#pragma once
// The firmware package's name rule: the machine's model word
// (MACHINE_MODEL), one or more "_", an 11-character version token (such as
// Ver1.20.bin), then the end or "_" and anything; "_" may also stand in
// front.

#include <string>
#include <string_view>

inline constexpr std::size_t CCH_VERSION_TEXT = 5;

// True when the name is accepted; strVersion then holds the 5-character
// version text ("V1.20" for <model>_Ver1.20.bin). Depends on the name alone.
bool ParsePackageName(std::wstring_view strName, std::wstring& strVersion);

// True when the name ends in ".bin" in any letter case: what the package
// listing's "*.bin" means on both platforms. The Windows pattern also
// matches names whose short 8.3 alias ends in .BIN (notes.binary), which
// this test leaves out.
bool HasBinExtension(std::wstring_view strName);
