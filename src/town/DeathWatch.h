// What the town's death reactions share: the kill signal and the one-time report of a
// reference the designer left empty.
#pragma once
#include <string_view>

#include "platform/Animation.h"
#include "platform/Object.h"

/// The kill signal: a character counts as dead once its state machine is no longer active and enabled.
inline bool KillSignalSeen(const Animator& anim) {
    return !anim.isActiveAndEnabled();
}

/// True when a required reference is set. When it is not, logs one error per component
/// ("<type> on '<object>': <field> is not set; <consequence>") and gives false; reported
/// remembers that the line has been written.
bool RequireReference(bool isSet, bool& reported, const Component& owner, std::string_view type,
                      std::string_view field, std::string_view consequence);
