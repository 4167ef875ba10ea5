// The one entry of zorhost's PostgreSQL plugin (postgres.so): zorhost loads
// the plugin at a script's first zor.postgres and makes every PostgreSQL
// store through this function. The store is deleted through its virtual
// destructor, whose code is the plugin's; zorhost never unloads the plugin.
#include "postgres_store.h"

extern "C" zor::host::store* zor_open_postgres_store(const char* conninfo) {
  return new zor::host::postgres_store(conninfo);
}
