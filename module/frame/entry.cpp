// The two functions a deliverable exports. Each request runs as a plain call
// on the caller's stack; nothing of it survives on the stack afterwards.
#include "frame/dispatch.h"
#include "frame/host_services.h"
#include "zor/module.h"

namespace {

// Set while a request runs; a host service that calls back into the module
// is answered 0 and changes nothing.
bool in_progress = false;

}  // namespace

extern "C" __attribute__((visibility("default"))) uint16_t zor_load(zor_service service,
                                                                    void* host) {
  // Reloading from inside a host service would pull the data from under the
  // request in progress.
  if (in_progress) return 0;
  zor::bind_host(service, host);
  zor::profile.load();
  return 0;
}

extern "C" __attribute__((visibility("default"))) uint16_t zor_entry(uint16_t type,
                                                                     const char* block) {
  if (in_progress || !zor::host_bound()) return 0;
  in_progress = true;
  const uint16_t result = zor::dispatch(type, block != nullptr ? block : "");
  in_progress = false;
  return result;
}
