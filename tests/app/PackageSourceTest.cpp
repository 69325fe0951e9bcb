// What the message about a refused pick says, the same words on every
// platform.

#include <gtest/gtest.h>

#include <string>

#include "app/PackageSource.h"
#include "base/BasePlatform.h"

namespace {

// Puts the name two folders deep, so that a message quoting the whole path instead of the file
// name fails the comparison.
std::wstring InFolder(const std::wstring& strName)
{
    return std::wstring(L"top") + PATH_SEPARATOR + L"packages" + PATH_SEPARATOR + strName;
}

TEST(RefusalText, NamesTheFileOrThePathsLengthAndOffersToEnd)
{
    const SRefusalText name = RefusalText(EPickRefusal::Name, InFolder(L"notes.bin"));
    EXPECT_EQ(name.strText,
              L"\u201Cnotes.bin\u201D is not a firmware package: a package's name has the form KORVI_Ver1.20.bin.");
    // The name alone has 304 characters, already over the limit of 259. The expected text takes
    // its count from the whole path, folders and separators included.
    const std::wstring strLong = InFolder(std::wstring(300, L'a') + L".bin");
    const SRefusalText length = RefusalText(EPickRefusal::PathLength, strLong);
    EXPECT_EQ(length.strText, L"The path of this file is too long: it has " + std::to_wstring(strLong.size()) +
                                  L" characters, and at most 259 fit. Move the package into a folder with a shorter "
                                  L"path.");
    // This name has the accepted form, so the message speaks of reading the file and not of its
    // name.
    const SRefusalText gone = RefusalText(EPickRefusal::NotAFile, InFolder(L"KORVI_Ver9.99.bin"));
    EXPECT_EQ(gone.strText, L"\u201CKORVI_Ver9.99.bin\u201D cannot be read as a file.");
    for (const SRefusalText* p : {&name, &length, &gone})
        EXPECT_EQ(p->strAdvice, L"Choose another file, or end the program.");
}

}  // namespace
