#pragma once

#include <string>
#include <string_view>

namespace quelmora {

// Reduces a function signature as the compiler reports it for std::source_location to the
// qualified name of the function: no return type, no parameter lists, no template bindings.
// "QCoro::Task<void> Foo::bar(int) const" gives "Foo::bar", a lambda inside it
// "Foo::bar::<lambda>". An empty signature gives an empty name.
[[nodiscard]] std::string cleanFunctionName(std::string_view signature);

} // namespace quelmora
