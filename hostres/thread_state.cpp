// The per-thread result records and the table that finds them.
#include <mutex>
#include <new>

#include <unistd.h>

#include "hostres/internal.h"

namespace hostres {

namespace {

void init_record(netdb_thread_state* ts, uint32_t id) {
    ts->host_addrs[0] = reinterpret_cast<char*>(&ts->hostaddr);
    ts->host_addrs[1] = nullptr;
    ts->thread_id = id;
    ts->dns_socket = -1;
}

}  // namespace

namespace {

constexpr unsigned buckets = 16;

// List heads of the thread table; an empty list points to itself.
struct Head {
    netdb_thread_state* next;
    netdb_thread_state* prev;
};
Head thread_state_table[buckets];
bool table_ready = false;  // guarded by thread_state_lock
// Constant-initialised, so its creation cannot fail or race.
constinit std::mutex thread_state_lock;

netdb_thread_state* as_node(Head* h) { return reinterpret_cast<netdb_thread_state*>(h); }

// The calling thread's record once found: spares the table walk and the
// gettid system call on every entry point.
thread_local netdb_thread_state* current_record = nullptr;

}  // namespace

static_assert(offsetof(netdb_thread_state, next) == offsetof(Head, next));
static_assert(offsetof(netdb_thread_state, prev) == offsetof(Head, prev));

namespace {

// The shared library's records: one per thread, found through the table.
netdb_thread_state* thread_record() {
    if (current_record != nullptr) return current_record;
    // Kernel thread ids are unique among the live threads of a process.
    const uint32_t id = static_cast<uint32_t>(::gettid());
    Head* head = &thread_state_table[id % buckets];
    {
        std::lock_guard<std::mutex> g(thread_state_lock);
        if (!table_ready) {
            for (Head& h : thread_state_table) h.next = h.prev = as_node(&h);
            table_ready = true;
        }
        for (netdb_thread_state* p = head->next; p != as_node(head); p = p->next)
            if (p->thread_id == id) return current_record = p;
    }
    // Records are never freed: callers keep pointers into them.
    auto* ts = new (std::nothrow) netdb_thread_state{};
    if (ts == nullptr) return nullptr;
    init_record(ts, id);
    std::lock_guard<std::mutex> g(thread_state_lock);
    ts->next = head->next;
    ts->prev = as_node(head);
    head->next->prev = ts;
    head->next = ts;
    return current_record = ts;
}

// The static copy's one record for the whole process.
netdb_thread_state* process_record() {
    static netdb_thread_state record{};
    if (record.host_addrs[0] == nullptr) init_record(&record, 0);
    return &record;
}

}  // namespace

netdb_thread_state* get_thread_state() { return variant.per_thread ? thread_record() : process_record(); }

void set_h_errno(netdb_thread_state* ts, int32_t code) {
    if (ts != nullptr) ts->thread_h_errno = code;
    // Shared by all threads, last writer wins; the store itself is atomic.
    __atomic_store_n(&H_ERRNO, code, __ATOMIC_RELAXED);
}

}  // namespace hostres
