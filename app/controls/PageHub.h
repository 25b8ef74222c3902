#pragma once

namespace qm {

// The application's hub as the base of every page holds it. Each window's
// view of the hub (the main window's, the preferences') is one, a virtual
// base, so that a hub giving several views is one PageHub; a page works with
// the view it was made with.
class PageHub {
public:
    virtual ~PageHub() = default;
};

} // namespace qm
