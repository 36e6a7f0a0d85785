#include "engine/ui/Text.h"

// Text is plain data; this file keeps the one-class-per-pair layout.
