#include "host.h"
int main(int argc, char** argv) { return kvx::kvxMain(argc, argv); }
