// Documents of the stand-in host.
#include "host_internal.h"

namespace acadhost::detail {

void AfterHostStarted() {}
void BeforeHostStops() {}
void AfterModulesUnloaded() {}
void AfterModuleInitialised(HMODULE) {}
void BeforeQueuedString(const QueuedString&) {}

} // namespace acadhost::detail
