#pragma once

namespace qbdelay_m3::ui
{
/** The process-wide Delay preferences the panel reads once when it is built. Until the
    preference file is read, every choice has its default. Message thread. */
class DelayPrefs
{
public:
    static DelayPrefs& instance()
    {
        static DelayPrefs prefs;
        return prefs;
    }

    /** No intro and no live animation in the echo display ("reduced_motion"; default off). */
    bool reducedMotion() const { return false; }

private:
    DelayPrefs() = default;
};

} // namespace qbdelay_m3::ui
