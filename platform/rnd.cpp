/*
 * Returns uniform doubles in [0, 1) from one lazily made 64-bit Mersenne Twister seeded from
 * random_device. While a test source is installed, that source supplies every value instead.
 */
#include "platform/rnd.h"
#include <chrono>
#include <random>

namespace platform {
namespace {
std::mt19937_64& engine()
{
    static std::mt19937_64 e(std::random_device{}());
    return e;
}
std::function<double()> g_source;
} // namespace

double rnd()
{
    if (g_source)
        return g_source();
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine());
}

void randomize()
{
    engine().seed(static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

void setRndSource(std::function<double()> source) { g_source = std::move(source); }

} // namespace platform
