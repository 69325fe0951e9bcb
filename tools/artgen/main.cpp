// artgen: draws the pictures of every language block and the application
// icon, or the contact sheets for review.
//
//   artgen images <texts.txt> <images dir> <icon dir> [lang...]
//   artgen sheets <walkthrough dir> <images dir> <sheets dir> [lang...]
//   artgen rules     (each line-breaking rule refuses the breaks it is for)
//
// Exits non-zero, after listing every problem, when a text has a glyph that
// no font covers, does not fit the room it was given, would be shown smaller
// than its role allows, or has a line that ends where a rule forbids it.

#include <filesystem>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>

#include "Catalogue.h"
#include "Drawing.h"
#include "Figures.h"
#include "Icon.h"
#include "TextTable.h"

int CheckBreakRules();

int main(int argc, char** argv)
{
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        std::set<std::string> only;
        const int first = mode == "images" || mode == "sheets" ? 5 : 4;
        for (int i = first; i < argc; ++i) {
            only.insert(argv[i]);
        }
        auto wanted = [&](const Language& l) { return only.empty() || only.count(l.code) != 0; };
        if (mode == "images" && argc >= 5) {
            const TextTable table(argv[2]);
            for (const Language& l : Languages()) {
                if (wanted(l)) {
                    RenderBlock(table, l, argv[3]);
                }
            }
            RenderFigureStrips(table, argv[3]);
            RenderIcon(argv[4]);
        } else if (mode == "rules") {
            // The reasons go to standard error like any problem; the count
            // of rules that failed their cases decides.
            const int failures = CheckBreakRules();
            std::cerr << "artgen rules: " << failures << " case(s) failed\n";
            return failures == 0 ? 0 : 1;
        } else if (mode == "sheets" && argc >= 5) {
            std::filesystem::create_directories(argv[4]);
            for (const Language& l : Languages()) {
                if (wanted(l)) {
                    RenderContactSheet(l, argv[2], argv[3], std::string(argv[4]) + "/" + l.code + ".png");
                }
            }
        } else {
            std::cerr << "usage: artgen images <texts.txt> <images dir> <icon dir> [lang...]\n"
                         "       artgen sheets <walkthrough dir> <images dir> <sheets dir> [lang...]\n"
                         "       artgen rules\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "artgen: " << e.what() << "\n";
        return 1;
    }
    const int n = ProblemCount();
    std::cerr << "artgen: " << n << " problem(s): missing glyphs, overflows, sizes, line breaks\n";
    return n == 0 ? 0 : 1;
}
