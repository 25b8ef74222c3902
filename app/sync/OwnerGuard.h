#pragma once

#include <memory>
#include <utility>

namespace qm {

// Wraps the callbacks of asynchronous work so that they run only while their
// owner lives, and keep it alive while they run. Bound once, before the
// owner's first asynchronous call.
class OwnerGuard {
public:
    void bind(std::weak_ptr<const void> owner) { m_owner = std::move(owner); }

    template <typename Function> auto operator()(Function function) const
    {
        return [owner = m_owner, function = std::move(function)](auto&&... arguments) {
            if (const auto held = owner.lock()) {
                function(std::forward<decltype(arguments)>(arguments)...);
            }
        };
    }

private:
    std::weak_ptr<const void> m_owner;
};

} // namespace qm
