// The engine's file-error exception, which is the file layer's: a read or write that
// failed inside a phase.
#pragma once

#include "tarnwick/files/file_error.hpp"
