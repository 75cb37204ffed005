// `io_threads` io_contexts, each run by one thread; a thread_pool for blocking work; a context
// for background work, run by one thread at the lowest priority. Each io_context holds a work
// guard so its thread waits for work instead of returning.
#include "dev/runtime.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <thread>

#include "dev/runtime_asio.h"

namespace zoruze::dev {
namespace {

// The processors this process may run on (its affinity mask), else those online.
std::size_t processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

}  // namespace

Runtime::Runtime(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Runtime> Runtime::make(std::size_t io_threads, std::size_t pool_threads) {
  // A small pool stays busy under load instead of waking a sleeping thread for each short
  // read: on 8 processors, 2 threads served warm modules about twice as fast as 8 did, and
  // compiled the cold module graph no slower.
  if (pool_threads == 0) pool_threads = std::max<std::size_t>(2, processors() / 4);
  // Half the processors serve sockets (at least one): a connection stays on its thread, so an
  // io thread that has to share a processor delays all of its connections, and a dev server
  // shares the machine with its clients (the browser, the sidecar) and its own pool. On 8
  // processors, with wrk's 2 threads beside it, 4 io threads answered at p99 0.4 ms where 6
  // needed 1-5 ms and 8 more, and served as many requests.
  if (io_threads == 0) io_threads = std::max<std::size_t>(1, processors() / 2);
  std::unique_ptr<Runtime> rt(new Runtime(std::make_unique<Impl>(pool_threads)));
  Impl& impl = *rt->impl_;
  for (std::size_t i = 0; i < io_threads; ++i) {
    // Concurrency hint 1: one thread runs the context, so its scheduler wakes no other thread.
    impl.ios.push_back(std::make_unique<boost::asio::io_context>(1));
    impl.guards.emplace_back(impl.ios.back()->get_executor());
  }
  for (std::size_t i = 0; i < io_threads; ++i) {
    boost::asio::io_context* io = impl.ios[i].get();
    impl.threads.emplace_back([io] { io->run(); });
  }
  // One background thread: on 8 processors a second one compiled the module graph ahead no
  // sooner, and each busy thread more slows the wake-ups of the others here.
  impl.background_guard.emplace(impl.background.get_executor());
  impl.background_thread = std::thread([&background = impl.background] {
    // Raising one's own nice value needs no privilege; 19 is the lowest priority.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    background.run();
  });
  return rt;
}

void Runtime::run_blocking(std::function<void()> fn) {
  std::promise<void> done;
  boost::asio::post(*impl_->ios.front(), [&] {
    fn();
    done.set_value();
  });
  done.get_future().get();
}

void Runtime::stop() {
  if (impl_->threads.empty()) return;
  impl_->background_guard.reset();
  impl_->background.stop();
  impl_->background_thread.join();
  impl_->guards.clear();
  for (auto& io : impl_->ios) io->stop();
  for (auto& t : impl_->threads) t.join();
  impl_->threads.clear();
  impl_->pool.stop();
  impl_->pool.join();
}

Runtime::~Runtime() { stop(); }

}  // namespace zoruze::dev
