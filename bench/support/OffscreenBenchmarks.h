#pragma once

#include <functional>
#include <memory>

namespace qmbench {

// Runs the registered benchmarks inside an offscreen Qt application (light,
// English, control animations off, the main queue on its event loop), in the
// benchmark home; `tearDown` runs after them, while the application lives.
int runOffscreenBenchmarks(int argc, char** argv, const std::function<void()>& tearDown);

// Runs the event loop until the condition holds; false after timeoutMs.
bool waitFor(const std::function<bool()>& condition, int timeoutMs);

// The one Fixture of a benchmark program: made by the first get(), while the
// application lives; reset() (the program's tearDown) ends it before the
// application.
template <typename Fixture> class SharedFixture {
public:
    static Fixture& get()
    {
        if (!holder()) {
            holder() = std::make_unique<Fixture>();
        }
        return *holder();
    }
    static void reset() { holder().reset(); }

private:
    static std::unique_ptr<Fixture>& holder()
    {
        static std::unique_ptr<Fixture> made;
        return made;
    }
};

} // namespace qmbench
