// One file transfer as one object: the local file, the data connection,
// its stages and their state, the ring and its worker thread, the counts
// and times, and how it ended. A transfer is pumped by one of two pumps of
// its direction (the kernel fast path or the ring); what each saw on the
// way is recorded in `seen`, and the end is decided from that once, by one
// rule (xfer_end_of). The transfer prints nothing about how it ended; the
// caller does, once, from the transfer.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "ftp/xfer_stages.h"

enum class XferDir { Send, Recv };

enum class XferEnd {
    Done,         // all data moved
    Interrupted,  // an interrupt key
    DiskFull,     // the local file would not take a block (ENOSPC, EDQUOT)
    NetError,     // a send or receive on the data connection failed
    LocalError,   // the local file (or standard input/output) failed otherwise
};

// What a pump saw, each noted where it happened (errno values as the
// calls left them). A worker and the main thread note different fields.
struct XferSeen {
    bool interrupted = false;
    int net_errno = 0;    // a send or receive on the data connection
    int local_errno = 0;  // a read or write of the local file
};

// The one rule: a key first; then the local end, where ENOSPC and EDQUOT
// mean a full disk; then the network.
XferEnd xfer_end_of(const XferSeen& seen);

// A block on its way through the stages: n bytes at p, room bytes usable.
struct XferBlock {
    char* p;
    size_t n;
    size_t room;
};

// A conversion the worker applies to every block, in the order the stages
// were added. convert gets the block of ring buffer `slot` and returns the
// converted block: in place (within in.room), or in a buffer of the
// stage's own for that slot, which must stay valid until the slot comes
// round again (a worker sends up to two slots in one call). flush (may be
// null) returns what the stage still holds at the end of data, written to
// out or to a buffer of its own. ctx is the stage's state, inside the
// transfer's stage_state. widest: the longest block the stage takes.
struct XferStage {
    XferBlock (*convert)(void* ctx, int slot, XferBlock in) = nullptr;
    XferBlock (*flush)(void* ctx, XferBlock out) = nullptr;
    void* ctx = nullptr;
    size_t widest = Ring::BLOCK;
};

// How the file's bytes meet the data connection. The plain socket is the
// default; a connection with framing of its own (TLS) brings its own calls
// and clears `kernel`, which keeps the transfer off the kernel fast path.
// Both calls return -1 with errno set on failure.
struct XferTransport {
    // All of iov[0..cnt) (the entries are used up); more: further data
    // follows at once. EINTR is retried. intr: called on the main thread,
    // where an interrupt key ends a wait (-1, EINTR).
    ssize_t (*sendv)(void* ctx, int sock, iovec* iov, int cnt, bool more, bool intr);
    // Up to len bytes; whole: wait for all of them (a time bound or the
    // end of data may still cut the block). EINTR is returned, so that an
    // interrupt key ends the wait.
    ssize_t (*recv)(void* ctx, int sock, void* buf, size_t len, bool whole);
    bool kernel;  // the socket carries the file's bytes as they are
    size_t widest = 0;  // the widest ring block worth handing it, 0 any
};
extern const XferTransport xfer_plain_socket;

struct Ring;
struct ProgressMeter;

struct Transfer {
    using Clock = std::chrono::steady_clock;
    static constexpr int MAX_STAGES = 4;

    XferDir dir = XferDir::Recv;
    int fd = -1;            // local file (or standard input/output)
    bool own_fd = false;    // the transfer closes fd
    bool regular = false;   // fd is a regular file
    bool ascii = false;     // type 1
    bool strip_cr = false;  // receive: CRLF -> LF
    bool hash = false;
    bool listing_tty = false;  // receive: a listing shown on the terminal
    int64_t size = -1;      // send: the file's size when known
    int sock = -1;          // the connected data socket
    const XferTransport* net = &xfer_plain_socket;
    void* net_ctx = nullptr;  // the transport's own, given to its calls
    ProgressMeter* meter = nullptr;  // updated by the main thread as data moves

    std::array<XferStage, MAX_STAGES> stages{};
    int nstages = 0;
    XferStageState stage_state;

    // Results: read by the caller after the pump returned.
    int64_t bytes = 0;      // as sent to the network or written to the file
    int64_t taken = 0;      // as read from the file or the network
    XferSeen seen;
    XferEnd end = XferEnd::Done;
    Clock::time_point t0{}, t1{};
    bool fast = false;      // moved by the kernel fast path

    // Worker side, private to the transfer engine.
    Ring* ring = nullptr;
    std::thread worker;
    size_t block = 0;       // bytes asked of one ring read
    int64_t fed = 0;        // bytes the worker took from the ring, before its stages
    int64_t hashed = 0;     // marks already printed (fast path, wide ring blocks)

    Transfer() = default;
    ~Transfer();  // xfer_release
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
};

// The engine's settings. The program never changes them; tests do.
struct XferSettings {
    bool force_ring = false;  // every transfer on the ring, none on the fast path
    bool ring_worker_always = false;  // converted receives too through the worker thread
};
extern XferSettings xfer_settings;

// One "#" per 8192 bytes of the file's data moved so far (`moved`); at the
// end one more for a partial block. For blocks of other sizes than 8192.
void xfer_hash_marks(Transfer& t, int64_t moved, bool end);

// Add a conversion stage; false when the chain is full.
bool xfer_add_stage(Transfer& t, XferStage s);
// Builds the stage chain of a transfer from the settings (line ends first,
// then whatever translation or code conversion is active), with fresh
// stage state.
void xfer_choose_stages(Transfer& t);

// What the stages still hold at the end of data, into out: each stage's
// tail passes through the stages after it (slot Ring::NBUF, the end's own).
XferBlock xfer_flush_stages(Transfer& t, XferBlock out);

// The block the ring reads for t: the widest every stage takes; binary
// data with no stage goes in the widest blocks, text in at most TEXT_BLOCK.
size_t xfer_block_for(const Transfer& t);

// Move the data of a set-up transfer (fd and sock open) and set end, bytes
// and the times. Chooses the fast path or the ring of t's direction.
void xfer_pump(Transfer& t);
// Stop a worker still running (after an interrupt) and close the local file
// if the transfer owns it. Safe to call more than once.
void xfer_release(Transfer& t);

// Whether a transfer runs on the main thread, without the ring's worker: a
// converted receive into a regular file, or a binary transfer of a regular
// file over a transport of its own (TLS).
bool xfer_inline_eligible(const Transfer& t);

// Whether the kernel may move this transfer's data (binary, no conversion,
// a plain socket, a regular local file to send, not forced off).
bool xfer_fast_eligible(const Transfer& t);

// The data connection's two steps, replaceable as a whole (passive mode
// connects out instead of listening). setup runs before the transfer
// command: 0 ready, 1 failed (the message already printed). attach runs
// after the preliminary reply and leaves `data` connected: 0 ready, -1
// failed (`data` -1), -2 an interrupt key, -3 the server ended the
// transfer on the control connection (its reply read, or the connection
// lost).
struct DataConnOps {
    int (*setup)();
    int (*attach)();
};
extern DataConnOps data_conn;
// The active-mode steps (PORT and accept), the default.
int active_setup();
int active_attach();
