#pragma once

#include <standin/inspect.hpp>

#include "nodes/animator_scripts.h"

namespace testsupport {

// For a test that makes the engine refuse scripts: the library's shared animator scripts are
// let go before and after it, and scripts compile again afterwards, so that no other test
// meets a script or a refusal this one left behind.
struct FreshAnimatorScripts {
    FreshAnimatorScripts() { tessark::release_animator_scripts(); }
    ~FreshAnimatorScripts() {
        standin::set_scripts_compile(true);
        tessark::release_animator_scripts();
    }
};

} // namespace testsupport
