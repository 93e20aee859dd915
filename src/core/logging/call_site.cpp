#include "call_site.h"

#include "function_name.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quelmora {

QString describeCallSite(const std::source_location &where)
{
    const std::string name = cleanFunctionName(where.function_name());
    if (name.empty())
        return {};
    const std::string file = sourceTreePath(where.file_name(), QUELMORA_SOURCE_DIR);
    return QString::fromStdString(name) + u" ("_s + QString::fromStdString(file) + u':' +
           QString::number(where.line()) + u':' + QString::number(where.column()) + u')';
}

std::string sourceTreePath(std::string_view file, std::string_view sourceDir)
{
    // The build strips the tree's prefix from file names already; this covers sources built
    // without that option and Windows separators.
    std::string path(file);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string root(sourceDir);
    std::replace(root.begin(), root.end(), '\\', '/');
    if (!root.empty() && root.back() != '/')
        root += '/';
    if (root.size() > 1 && path.starts_with(root))
        path.erase(0, root.size());
    return path;
}

} // namespace quelmora
