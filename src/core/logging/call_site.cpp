/*
 * Turns a call's source location into log text. The std::source_location overload unpacks its
 * fields for the string overload, which cleans the function name and shortens the path.
 */
#include "call_site.h"

#include "function_name.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quelmora {

QString describeCallSite(const std::source_location &where)
{
    return describeCallSite(where.function_name(), where.file_name(), int(where.line()),
                            int(where.column()));
}

QString describeCallSite(std::string_view function, std::string_view file, int line, int column)
{
    const std::string name = cleanFunctionName(function);
    if (name.empty())
        return {};
    QString text = QString::fromStdString(name) + u" ("_s +
                   QString::fromStdString(sourceTreePath(file, QUELMORA_SOURCE_DIR)) + u':' +
                   QString::number(line);
    // Compilers may report column 0 for unknown, and this leaves it out.
    if (column > 0)
        text += u':' + QString::number(column);
    return text + u')';
}

std::string sourceTreePath(std::string_view file, std::string_view sourceDir)
{
    // The build strips the tree's prefix from file names already; this covers sources built
    // without that option and Windows separators.
    std::string path(file);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string root(sourceDir);
    std::replace(root.begin(), root.end(), '\\', '/');
    // The closing slash keeps /work/app from matching /work/app2/a.cpp.
    if (!root.empty() && root.back() != '/')
        root += '/';
    // A root of just "/" is skipped, or each absolute path would lose its leading slash.
    if (root.size() > 1 && path.starts_with(root))
        path.erase(0, root.size());
    return path;
}

} // namespace quelmora
