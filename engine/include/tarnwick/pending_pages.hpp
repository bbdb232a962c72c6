// Pages being written, for the signal handlers of the engine's callers; the file layer
// keeps them, for the engine's pages and every other file it writes.
#pragma once

#include "tarnwick/files/pending_pages.hpp"
