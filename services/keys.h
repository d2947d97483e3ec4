#pragma once
// The key poll, the fixed random sequence, sine and cosine.
#include <string>

#include "services/reals.h"

namespace services {

// Never waits: the oldest waiting key string, or "" when none. With standard input
// redirected it reads one byte from it instead; at its end the program ends.
std::string poll_key();
// The one-byte string of a code 0-255; error 5 above.
std::string character_string(int code);

void reset_random();
single next_random();

working sine(working x);
working cosine(working x);

}  // namespace services
