/*
 * Turns accessibility trees into indented text, one entry per node in the tree's own order,
 * leaving out empty descriptions and values.
 */
#include "tests/ui/AccReader.h"

std::string DescribeTree(const AccTree& tree)
{
    std::string strText;
    for (const SAccNode& node : tree) {
        // Two spaces per level after a base of two: depth 0 gives 2, depth 3 gives 8.
        strText.append(static_cast<std::size_t>(2 * node.nDepth + 2), ' ');
        strText += "[" + node.strRole + "] name \"" + node.strName + "\"";
        if (!node.strDescription.empty())
            strText += " description \"" + node.strDescription + "\"";
        if (!node.strValue.empty())
            strText += " value \"" + node.strValue + "\"";
        strText += '\n';
    }
    return strText;
}

std::string DescribeWindows(const std::vector<AccTree>& listWindows)
{
    if (listWindows.empty())
        return "  (no window)\n";
    std::string strText;
    for (const AccTree& tree : listWindows)
        strText += DescribeTree(tree);
    return strText;
}
