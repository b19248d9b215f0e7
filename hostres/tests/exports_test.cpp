// The export table: names, ordinals and the data exports.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

#include "hostres/hostres.h"

namespace {

// The published table: ordinal and export name.
const struct {
    int ord;
    const char* name;
} kTable[] = {
    {1, "SETTIMEOFDAY"},     {2, "GETTIMEOFDAY"},    {3, "LSWAP"},           {4, "BSWAP"},
    {5, "INET_ADDR"},        {6, "INET_LNAOF"},      {7, "INET_NETOF"},      {8, "INET_MAKEADDR"},
    {9, "INET_NETWORK"},     {10, "INET_NTOA"},      {11, "GETHOSTBYNAME"},  {12, "GETHOSTBYADDR"},
    {13, "GETNETBYNAME"},    {14, "GETNETBYADDR"},   {15, "SETNETENT"},      {16, "ENDNETENT"},
    {17, "GETNETENT"},       {18, "SETPROTOENT"},    {19, "ENDPROTOENT"},    {20, "GETPROTOENT"},
    {21, "GETPROTOBYNAME"},  {22, "GETPROTOBYNUMBER"}, {23, "GETSERVBYPORT"}, {24, "GETSERVBYNAME"},
    {25, "SETSERVENT"},      {26, "ENDSERVENT"},     {27, "GETSERVENT"},     {28, "SETHOSTENT"},
    {29, "ENDHOSTENT"},      {30, "GETHOSTENT"},     {31, "DN_EXPAND"},      {32, "DN_COMP"},
    {33, "DN_SKIPNAME"},     {34, "DN_FIND"},        {35, "_GETSHORT"},      {36, "_GETLONG"},
    {37, "PUTSHORT"},        {38, "PUTLONG"},        {39, "RES_INIT"},       {40, "RES_MKQUERY"},
    {41, "RES_SEND"},        {42, "H_ERRNO"},        {43, "_RES"},           {44, "GETHOSTNAME"},
    {45, "REXEC"},           {46, "_GETHTBYNAME"},   {47, "_GETHTBYADDR"},   {48, "GETHOSTBYNAME_R"},
    {49, "GETHOSTBYADDR_R"}, {50, "GETSERVBYNAME_R"}, {51, "TCP_H_ERRNO"},     {52, "GETHOSTBYNAME2"},
    {53, "GETADDRINFO"},     {54, "FREEADDRINFO"},   {55, "GAI_STRERROR"},
};

std::string library_path() {
    Dl_info info{};
    EXPECT_NE(::dladdr(reinterpret_cast<void*>(&GETHOSTBYNAME), &info), 0);
    return info.dli_fname != nullptr ? info.dli_fname : "";
}

TEST(Exports, EveryNameResolvesToItsOrdinalEntry) {
    const std::string lib = library_path();
    EXPECT_EQ(HOSTRES_ORDINALS[0], nullptr);
    for (const auto& e : kTable) {
        // The process-wide binding: data may live in this program (copy
        // relocation), and the ordinal entry must be that same object.
        void* sym = ::dlsym(RTLD_DEFAULT, e.name);
        ASSERT_NE(sym, nullptr) << e.name;
        EXPECT_EQ(sym, HOSTRES_ORDINALS[e.ord]) << e.ord << " " << e.name;
        Dl_info info{};
        if (e.ord != 42 && e.ord != 43 && ::dladdr(sym, &info) != 0) {
            EXPECT_EQ(lib, info.dli_fname) << e.name;
        }
    }
}

TEST(Exports, TheLibraryDefinesNothingElse) {
    const std::string cmd = "nm -D --defined-only '" + library_path() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        char type, name[400];
        unsigned long long addr;
        if (std::sscanf(line, "%llx %c %399s", &addr, &type, name) == 3 && type != 'A') {
            std::string n = name;
            names.insert(n.substr(0, n.find('@')));
        }
    }
    ASSERT_EQ(::pclose(p), 0);
    std::set<std::string> want{"HOSTRES_ORDINALS"};
    // Besides the table, only the host socket service it carries and that
    // service's system-call table.
    for (auto it = names.begin(); it != names.end();)
        it = it->rfind("_ZN8sockcore", 0) == 0 ? names.erase(it) : std::next(it);
    names.erase("_ZN3ntk7sys_opsE");
    names.erase("_ZN3ntk12sys_ops_realE");
    for (const auto& e : kTable) want.insert(e.name);
    // No lower-case gethostbyname, inet_addr, select ... can replace the C
    // library's for the whole process.
    EXPECT_EQ(names, want);
}

TEST(Exports, DataExportsAreOneRecordWithTheLibrary) {
    // This program's references and the library's bind to the same object.
    EXPECT_EQ(HOSTRES_ORDINALS[43], static_cast<const void*>(&_RES));
    EXPECT_EQ(HOSTRES_ORDINALS[42], static_cast<const void*>(&H_ERRNO));
    const uint16_t before = _RES.id;
    uint8_t buf[64];
    ASSERT_GT(RES_MKQUERY(0, "a.b", 1, 1, nullptr, 0, nullptr, buf, sizeof buf), 0);
    EXPECT_EQ(_RES.id, static_cast<uint16_t>(before + 1));
    EXPECT_EQ(_GETSHORT(buf), _RES.id);
}

}  // namespace
