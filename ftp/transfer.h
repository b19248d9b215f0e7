// One file transfer as one object: the local file, the data connection,
// the ring and its worker thread, the counts and times, and how it ended.
// Both directions go through the same phases: open the local end, open the
// data connection, pump (the ring, or the kernel fast path), then finish or
// abort. The transfer prints nothing about how it ended; the caller does,
// once.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

enum class XferDir { Send, Recv };

enum class XferEnd {
    Done,         // all data moved
    Interrupted,  // an interrupt key
    DiskFull,     // the local file would not take a block
    NetError,     // a send or receive on the data connection failed
    LocalError,   // the local file could not be read, or standard output written
};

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
// out or to a buffer of its own. ctx is the stage's own state.
struct XferStage {
    XferBlock (*convert)(void* ctx, int slot, XferBlock in) = nullptr;
    XferBlock (*flush)(void* ctx, XferBlock out) = nullptr;
    void* ctx = nullptr;
};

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
    ProgressMeter* meter = nullptr;  // updated by the main thread as data moves

    std::array<XferStage, MAX_STAGES> stages{};
    int nstages = 0;

    // Results: read by the caller after the pump returned.
    int64_t bytes = 0;      // as sent to the network or written to the file
    int64_t taken = 0;      // as read from the file or the network
    int net_err = 0;        // BSD error number of a failed data send/receive
    int local_err = 0;      // errno of a failed local read
    XferEnd end = XferEnd::Done;
    Clock::time_point t0{}, t1{};
    bool fast = false;      // moved by the kernel fast path

    // Worker side, private to the transfer engine.
    Ring* ring = nullptr;
    std::thread worker;
    size_t block = 0;       // bytes asked of one ring read
    int64_t hashed = 0;     // marks already printed (fast path, wide ring blocks)

    Transfer() = default;
    ~Transfer();  // xfer_release
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
};

// One "#" per 8192 bytes moved so far (t.bytes); at the end one more for a
// partial block. For blocks of other sizes than the ring's 8192.
void xfer_hash_marks(Transfer& t, bool end);

// Add a conversion stage; false when the chain is full.
bool xfer_add_stage(Transfer& t, XferStage s);
// Builds the stage chain of a transfer from the settings (line ends first,
// then whatever translation or code conversion is active).
void xfer_choose_stages(Transfer& t);

// Move the data of a set-up transfer (fd and sock open) and set end, bytes
// and the times. Chooses the fast path or the ring.
void xfer_pump(Transfer& t);
// Stop a worker still running (after an interrupt) and close the local file
// if the transfer owns it. Safe to call more than once.
void xfer_release(Transfer& t);

// Whether the kernel may move this transfer's data (binary, no conversion,
// regular local file, not forced off).
bool xfer_fast_eligible(const Transfer& t);
// Test-only: non-zero keeps every transfer on the ring. Starts from the
// environment variable NTKIT_FTP_FORCE_RING.
extern int xfer_force_ring;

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
