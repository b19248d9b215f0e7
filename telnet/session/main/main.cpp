// Entry point of telnet; start-up lives in the session library.
int telnet_main(int argc, char** argv);

int main(int argc, char** argv) { return telnet_main(argc, argv); }
