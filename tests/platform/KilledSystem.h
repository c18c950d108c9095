#pragma once
// A system that is killed between the change record being written and the
// change being made, for the record's tests on every backend.
#include "platform/ForwardingSystem.h"

namespace velmora::test {

// Forwards everything, and ends the process through die (as a kill would)
// when the system is about to be asked to change the wallpaper or to reload
// the cursors.
class TKilledBeforeChange : public TForwardingSystem {
public:
    TKilledBeforeChange(ISystem& inner, void (*die)()) : TForwardingSystem(inner), FDie(die) {}
    bool SystemParametersInfo(unsigned, unsigned, const std::optional<std::string>&,
                              unsigned) override {
        FDie();
        return false;
    }
    bool SetScreenWallpaper(const TScreenWallpaper&) override {
        FDie();
        return false;
    }

private:
    void (*FDie)();
};

} // namespace velmora::test
