// What differs between the shared library and the reduced copy that ftp
// links over its own socket layer (built with HOSTRES_FTP_BUILD).
#pragma once

#include <cstddef>

namespace hostres::variant {

#ifdef HOSTRES_FTP_BUILD
// One set of results for the whole process; errors are plain BSD numbers.
inline constexpr bool per_thread = false;
inline constexpr std::size_t db_line_size = 512;      // database line buffer
inline constexpr std::size_t resolv_line_size = 512;  // resolv line buffer
inline constexpr std::size_t name_area_size = 513;    // names of an answer
inline constexpr bool copy_host_name = false;         // h_name stays in the line
inline constexpr bool htbyname_sets_errno = true;     // miss -> HOST_NOT_FOUND
inline constexpr bool debug_trace = false;
inline constexpr int err_fault = 14;
inline constexpr int err_connreset = 54;
inline constexpr int err_timedout = 60;
inline constexpr int err_connrefused = 61;
#else
inline constexpr bool per_thread = true;
inline constexpr std::size_t db_line_size = 2197;
inline constexpr std::size_t resolv_line_size = 4096;
inline constexpr std::size_t name_area_size = 2197;
inline constexpr bool copy_host_name = true;
inline constexpr bool htbyname_sets_errno = false;
inline constexpr bool debug_trace = true;
inline constexpr int err_fault = 10014;
inline constexpr int err_connreset = 10054;
inline constexpr int err_timedout = 10060;
inline constexpr int err_connrefused = 10061;
#endif

// hostbuf serves as line buffer and as name area, so it takes the larger.
inline constexpr std::size_t hostbuf_size = db_line_size > name_area_size ? db_line_size : name_area_size;

}  // namespace hostres::variant
