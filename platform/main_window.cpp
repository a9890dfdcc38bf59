// kvx-mag [ARG]: the magazine in a window.
#include "host.h"
#include "host_window.h"

int main(int argc, char** argv) { return kvx::window::run(argc, argv, kvx::kvxMain); }
