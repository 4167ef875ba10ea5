// Verification from a store: the module's VerifyValue for one file name
// answered by a statement, the value bound to its first `?` and the kind
// byte to a second one if it has one. A row means present.
#pragma once

#include <memory>
#include <string>

#include "host.h"
#include "store.h"

namespace zor::host {

// std::invalid_argument for a statement with other than one or two `?`.
Host::verifier store_verifier(std::shared_ptr<store> answers, std::string sql);

}  // namespace zor::host
