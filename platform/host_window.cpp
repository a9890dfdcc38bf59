// The SDL window host (placeholder until the window host lands).
#include "host.h"
