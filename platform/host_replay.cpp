// The headless scripted host (placeholder until the replay host lands).
#include "host.h"
