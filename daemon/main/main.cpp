/*
 * Entry point: passes the arguments to daemon_main and returns its exit status.
 */
#include "daemon/main/daemon_main.hpp"
int main(int argc, char** argv) { return quavermix::daemon::daemon_main(argc, argv); }
