// zor.postgres's stores, made by zorhost's PostgreSQL plugin (postgres.so),
// which is loaded at the first one: a script that uses no PostgreSQL never
// loads libpq and the libraries it brings.
#pragma once

#include <memory>
#include <string>

#include "store.h"

namespace zor::zorhost {

// A PostgreSQL store on `conninfo`; a store_error as postgres_store gives
// one, or a std::runtime_error naming the places tried when the plugin
// cannot be loaded.
std::shared_ptr<host::store> open_postgres_store(const std::string& conninfo);

}  // namespace zor::zorhost
