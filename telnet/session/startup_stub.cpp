// Placeholder until start-up lands.
int telnet_main(int, char**) { return 0; }
