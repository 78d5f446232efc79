#pragma once
#include <functional>

// One uniform source r in [0, 1); tests replace it with a scripted sequence.
namespace platform {

double rnd();
void randomize(); // reseed from the clock
void setRndSource(std::function<double()> source); // empty function restores the real one

} // namespace platform
