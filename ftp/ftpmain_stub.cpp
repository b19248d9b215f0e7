// Placeholder until the ftp client lands.
#include <cstdio>
int main() { std::puts("ftp: not built yet"); return 0; }
