// libcurl is loaded at run time, not by the program's loader: its dependency tree (TLS, Kerberos,
// LDAP, IDN, ...) took about 25 ms of every start of the executable, before main, on a machine
// whose page faults are slow. The curl_* functions that zoruze calls are defined here as small
// forwarders to the library opened with dlopen; the first call of any of them loads it.
// `zoruze dev` loads it on a thread of its own while Node starts the sidecar.
#pragma once

#include "error.h"

namespace zoruze::curl_loader {

// Loads and initialises libcurl (curl_global_init) on this thread, or waits while another
// thread does; the dynamic loader's message when it cannot be loaded. Later calls return at
// once.
Result<void> wait();

}  // namespace zoruze::curl_loader
