// The `?` parameters of a statement, found outside quoted texts, quoted
// names and comments, so that one SQL text serves SQLite (which takes `?`)
// and PostgreSQL (which takes $1, $2, ...).
#pragma once

#include <string>
#include <string_view>

namespace zor::host {

int parameter_count(std::string_view sql);

// The statement with its n-th `?` written $n.
std::string numbered_parameters(std::string_view sql);

// True when a `;` outside quotes and comments has another statement after it.
bool several_statements(std::string_view sql);

}  // namespace zor::host
