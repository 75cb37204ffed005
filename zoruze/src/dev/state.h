// The development server's shared state, held behind one std::shared_ptr by every request
// handler, compile task and the watcher callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "dev/hmr_channel.h"
#include "zoruze_core.h"

namespace zoruze::dev {

class HttpClient;  // the proxy's client (dev/proxy.h)
class Runtime;     // dev/runtime.h

struct DevState {
  DevState(std::filesystem::path root, HmrSender hmr_tx, std::shared_ptr<HttpClient> http_client,
           std::uint16_t sidecar_port)
      : core(std::move(root)),
        hmr_tx(std::move(hmr_tx)),
        http_client(std::move(http_client)),
        sidecar_port(sidecar_port) {}

  ZoruzeCore core;
  HmrSender hmr_tx;
  std::shared_ptr<HttpClient> http_client;
  std::atomic<std::uint64_t> ssr_version{1};
  std::uint16_t sidecar_port;
  // The runtime whose pool runs file reads and compiles; set by dev::run before serving.
  Runtime* runtime = nullptr;
  // Files whose compile ahead of their request is queued or running (dev/files.cc).
  std::mutex precompiling_mutex;
  std::unordered_set<std::string> precompiling;
};

}  // namespace zoruze::dev
