// The channel is one mutex-guarded ring. Texts carry sequence numbers: the ring holds the
// last `capacity` of them, [tail - capacity, tail). A receiver keeps the sequence number of the
// next text it wants; one below the ring's start has lagged by the difference. A waiting
// receive parks its completion handler in the core; a send or the last sender's release wakes
// every parked handler by posting it to its own executor (never running it under the lock).
#include <algorithm>
#include <mutex>
#include <vector>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "dev/hmr_receiver.h"
#include "text.h"

namespace zoruze::dev {

namespace asio = boost::asio;

namespace {

struct ParkedWait {
  virtual ~ParkedWait() = default;
  virtual void complete(boost::system::error_code ec) = 0;
};

template <typename Handler>
struct ParkedWaitFor final : ParkedWait {
  explicit ParkedWaitFor(Handler h) : handler(std::move(h)) {}
  void complete(boost::system::error_code ec) override {
    auto ex = asio::get_associated_executor(handler);
    asio::post(ex, [h = std::move(handler), ec]() mutable { std::move(h)(ec); });
  }
  Handler handler;
};

}  // namespace

struct HmrChannelCore {
  explicit HmrChannelCore(std::size_t capacity) : ring(std::max<std::size_t>(capacity, 1)) {}

  std::uint64_t first_held() const { return tail > ring.size() ? tail - ring.size() : 0; }

  // Takes the parked waits out under the lock; the caller completes them after unlocking.
  std::vector<std::unique_ptr<ParkedWait>> take_waiters() {
    std::vector<std::unique_ptr<ParkedWait>> out;
    for (auto& w : waiters) out.push_back(std::move(w.second));
    waiters.clear();
    return out;
  }

  std::mutex mutex;
  std::vector<std::string> ring;
  std::uint64_t tail = 0;  // sequence number of the next text sent
  std::size_t senders = 0;
  std::size_t receivers = 0;
  std::vector<std::pair<std::uint64_t, std::unique_ptr<ParkedWait>>> waiters;
  std::uint64_t next_wait_id = 0;
};

namespace {

void wake(std::vector<std::unique_ptr<ParkedWait>> waits) {
  for (auto& w : waits) w->complete({});
}

// Completes when the receiver at `next` may have something (a text or the close), or with
// operation_aborted when the operation is cancelled.
template <typename Token>
auto async_wait_for_text(std::shared_ptr<HmrChannelCore> core, std::uint64_t next, Token&& token) {
  return asio::async_initiate<Token, void(boost::system::error_code)>(
      [](auto handler, std::shared_ptr<HmrChannelCore> core, std::uint64_t next) {
        using Handler = decltype(handler);
        auto slot = asio::get_associated_cancellation_slot(handler);
        std::unique_lock lock(core->mutex);
        if (core->tail > next || core->senders == 0) {
          lock.unlock();
          ParkedWaitFor<Handler>(std::move(handler)).complete({});
          return;
        }
        std::uint64_t id = core->next_wait_id++;
        if (slot.is_connected()) {
          slot.assign([weak = std::weak_ptr<HmrChannelCore>(core), id](asio::cancellation_type) {
            auto core = weak.lock();
            if (!core) return;
            std::unique_ptr<ParkedWait> mine;
            {
              std::lock_guard lock(core->mutex);
              auto it = std::find_if(core->waiters.begin(), core->waiters.end(),
                                     [id](const auto& w) { return w.first == id; });
              if (it == core->waiters.end()) return;  // already woken
              mine = std::move(it->second);
              core->waiters.erase(it);
            }
            mine->complete(asio::error::operation_aborted);
          });
        }
        core->waiters.emplace_back(id, std::make_unique<ParkedWaitFor<Handler>>(std::move(handler)));
      },
      token, std::move(core), next);
}

}  // namespace

HmrSender::HmrSender(std::shared_ptr<HmrChannelCore> core) : core_(std::move(core)) {
  if (core_) {
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
}

HmrSender::HmrSender(const HmrSender& other) : HmrSender(other.core_) {}

HmrSender& HmrSender::operator=(const HmrSender& other) {
  if (this != &other) *this = HmrSender(other);
  return *this;
}

HmrSender::HmrSender(HmrSender&& other) noexcept : core_(std::move(other.core_)) {}

HmrSender& HmrSender::operator=(HmrSender&& other) noexcept {
  if (this != &other) {
    HmrSender old(std::move(*this));
    core_ = std::move(other.core_);
  }
  return *this;
}

HmrSender::~HmrSender() {
  if (!core_) return;
  std::vector<std::unique_ptr<ParkedWait>> waits;
  {
    std::lock_guard lock(core_->mutex);
    if (--core_->senders == 0) waits = core_->take_waiters();
  }
  wake(std::move(waits));
}

std::size_t HmrSender::send(std::string text) const {
  if (!core_) return 0;
  std::vector<std::unique_ptr<ParkedWait>> waits;
  std::size_t receivers;
  {
    std::lock_guard lock(core_->mutex);
    receivers = core_->receivers;
    if (receivers == 0) return 0;
    core_->ring[core_->tail % core_->ring.size()] = std::move(text);
    ++core_->tail;
    waits = core_->take_waiters();
  }
  wake(std::move(waits));
  return receivers;
}

std::size_t HmrSender::receiver_count() const {
  if (!core_) return 0;
  std::lock_guard lock(core_->mutex);
  return core_->receivers;
}

HmrReceiver HmrSender::subscribe() const { return HmrReceiver(core_); }

HmrSender make_hmr_sender(std::size_t capacity) { return make_hmr_channel(capacity).first; }

std::pair<HmrSender, HmrReceiver> make_hmr_channel(std::size_t capacity) {
  auto core = std::make_shared<HmrChannelCore>(capacity);
  HmrSender sender(core);
  HmrReceiver receiver(core);
  return {std::move(sender), std::move(receiver)};
}

HmrReceiver::HmrReceiver(std::shared_ptr<HmrChannelCore> core) : core_(std::move(core)) {
  if (core_) {
    std::lock_guard lock(core_->mutex);
    ++core_->receivers;
    next_ = core_->tail;
  }
}

HmrReceiver::HmrReceiver(HmrReceiver&& other) noexcept
    : core_(std::move(other.core_)), next_(other.next_) {}

HmrReceiver& HmrReceiver::operator=(HmrReceiver&& other) noexcept {
  if (this != &other) {
    HmrReceiver old(std::move(*this));
    core_ = std::move(other.core_);
    next_ = other.next_;
  }
  return *this;
}

HmrReceiver::~HmrReceiver() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  --core_->receivers;
}

std::optional<HmrReceived> HmrReceiver::try_receive() {
  if (!core_) return HmrReceived(HmrClosed{});
  std::lock_guard lock(core_->mutex);
  std::uint64_t first = core_->first_held();
  if (next_ < first) {
    std::uint64_t missed = first - next_;
    next_ = first;
    return HmrReceived(HmrLagged{missed});
  }
  if (next_ < core_->tail) {
    std::string text = core_->ring[next_ % core_->ring.size()];
    ++next_;
    return HmrReceived(std::move(text));
  }
  if (core_->senders == 0) return HmrReceived(HmrClosed{});
  return std::nullopt;
}

asio::awaitable<HmrReceived> HmrReceiver::receive() {
  for (;;) {
    if (auto got = try_receive()) co_return std::move(*got);
    co_await async_wait_for_text(core_, next_, asio::use_awaitable);
  }
}

std::string hmr_reload_text() { return R"({"type":"reload"})"; }
std::string hmr_update_text() { return R"({"type":"update"})"; }

std::string hmr_error_text(std::string_view message) {
  std::string out = R"({"type":"error","message":)";
  text::append_json_string(out, message);
  out.push_back('}');
  return out;
}

}  // namespace zoruze::dev
