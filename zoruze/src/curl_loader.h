// libcurl is loaded at run time, not by the program's loader: its dependency tree (TLS, Kerberos,
// LDAP, IDN, ...) took about 25 ms of every start of the executable, before main, on a machine
// whose page faults are slow. The curl_* functions that zoruze calls are defined here as small
// forwarders to the library opened with dlopen; the first call of any of them loads it.
// `zoruze dev` starts the load on a thread of its own while Node starts the sidecar.
#pragma once

#include "error.h"

namespace zoruze::curl_loader {

// Starts loading and initialising libcurl (curl_global_init) on a thread of its own and returns
// at once. Later calls do nothing.
void preload();

// Waits until libcurl is loaded and initialised (loading it on this thread if nobody has begun);
// the dynamic loader's message when it cannot be loaded.
Result<void> wait();

}  // namespace zoruze::curl_loader
