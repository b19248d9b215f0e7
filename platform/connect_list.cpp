// Happy Eyeballs connects (RFC 8305 sections 4 and 5).
#include "platform/connect_list.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ntk {

namespace {

using Clock = std::chrono::steady_clock;

enum class Attempt { waiting, opening, connecting, done_ok, done_failed };

// What the attempts and the caller share. Each attempt owns its socket
// until it hands it over (done_ok) or closes it; the caller only aborts a
// socket that is connecting, under the lock.
struct Race {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Attempt> state;
    std::vector<int> fd;
    std::vector<int> error;
    bool over = false;  // the caller has its answer: later results are dropped
    explicit Race(size_t n) : state(n, Attempt::waiting), fd(n, -1), error(n, 0) {}
};

void run_attempt(const std::shared_ptr<Race>& race, const ConnectOps ops, const ConnectTarget target, size_t i) {
    int err = 0;
    const int s = ops.open(target.addr.ss_family, &err);
    {
        std::lock_guard<std::mutex> g(race->lock);
        if (s < 0 || race->over) {
            race->state[i] = Attempt::done_failed;
            race->error[i] = s < 0 ? err : 0;
            race->changed.notify_all();
            if (s >= 0) ops.close(s);
            return;
        }
        race->fd[i] = s;
        race->state[i] = Attempt::connecting;
    }
    const int r = ops.connect(s, reinterpret_cast<const sockaddr*>(&target.addr), target.len);
    std::lock_guard<std::mutex> g(race->lock);
    if (r == 0 && !race->over) {
        race->state[i] = Attempt::done_ok;  // the caller takes the socket
    } else {
        race->state[i] = Attempt::done_failed;
        race->error[i] = r;
        race->fd[i] = -1;
        ops.close(s);
    }
    race->changed.notify_all();
}

// Ends the race: every attempt still connecting is woken and will close
// its own socket. Called with the lock held.
void finish(Race& race, const ConnectOps& ops) {
    race.over = true;
    for (size_t i = 0; i < race.state.size(); ++i)
        if (race.state[i] == Attempt::connecting) ops.abort(race.fd[i]);
}

}  // namespace

bool host_has_global_ipv6() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET6) continue;
        const auto& a = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr;
        found = (a.s6_addr[0] & 0xE0) == 0x20;
    }
    ::freeifaddrs(list);
    return found;
}

void interleave_families(const ConnectTarget* list, size_t n, size_t* order) {
    if (n == 0) return;
    const int first = list[0].addr.ss_family;
    std::vector<size_t> same, other;
    for (size_t i = 0; i < n; ++i) (list[i].addr.ss_family == first ? same : other).push_back(i);
    size_t k = 0, a = 0, b = 0;
    while (a < same.size() || b < other.size()) {
        if (a < same.size()) order[k++] = same[a++];
        if (b < other.size()) order[k++] = other[b++];
    }
}

ConnectResult connect_list(const ConnectTarget* list, size_t n, const ConnectOps& ops, int timeout_ms,
                           int attempt_delay_ms) {
    ConnectResult result{ConnectStatus::failed, -1, 0, 0};
    if (n == 0) return result;
    std::vector<size_t> order(n);
    interleave_families(list, n, order.data());
    auto race = std::make_shared<Race>(n);
    const auto start = Clock::now();
    const auto deadline = timeout_ms > 0 ? start + std::chrono::milliseconds(timeout_ms) : Clock::time_point::max();
    const auto delay = std::chrono::milliseconds(attempt_delay_ms);
    size_t started = 0, reported = 0;
    std::vector<bool> told(n, false);
    Clock::time_point next_start = start;

    std::unique_lock<std::mutex> g(race->lock);
    for (;;) {
        // A winner ends it; the first in start order when two are done.
        for (size_t k = 0; k < started; ++k) {
            const size_t i = order[k];
            if (race->state[i] == Attempt::done_ok) {
                result = ConnectResult{ConnectStatus::connected, race->fd[i], i, 0};
                race->fd[i] = -1;
                finish(*race, ops);
                return result;
            }
        }
        // Failures are told in start order, outside the lock; a failure
        // lets the next attempt start at once (RFC 8305 section 5).
        bool any_running = false;
        for (size_t k = 0; k < started; ++k) {
            const size_t i = order[k];
            if (race->state[i] != Attempt::done_failed) {
                any_running = true;
                continue;
            }
            if (told[i]) continue;
            told[i] = true;
            ++reported;
            result.error = race->error[i];
            next_start = Clock::now();
            if (ops.failed != nullptr) {
                const bool more = reported < n;
                g.unlock();
                ops.failed(ops.ctx, list[i], race->error[i], more);
                g.lock();
            }
        }
        if (reported == n) {
            finish(*race, ops);
            result.status = ConnectStatus::failed;
            return result;
        }
        if (ops.cancelled != nullptr) {
            g.unlock();
            const bool stop = ops.cancelled(ops.ctx);
            g.lock();
            if (stop) {
                finish(*race, ops);
                result.status = ConnectStatus::cancelled;
                return result;
            }
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            finish(*race, ops);
            result.status = ConnectStatus::timed_out;
            return result;
        }
        if (started < n && (now >= next_start || !any_running)) {
            const size_t i = order[started++];
            race->state[i] = Attempt::opening;
            std::thread(run_attempt, race, ops, list[i], i).detach();
            next_start = now + delay;
            continue;
        }
        auto wake = now + std::chrono::milliseconds(100);  // cancel polling
        if (started < n && next_start < wake) wake = next_start;
        if (deadline < wake) wake = deadline;
        race->changed.wait_until(g, wake);
    }
}

}  // namespace ntk
