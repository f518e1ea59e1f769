// A bool that can sit in a designer list. std::vector<bool> packs its elements into bits, so
// the scene loader has no element it could write through; a list of Flag holds real bools
// and reads and writes in scene files as a plain list of true and false.
#pragma once
#include <cstddef>
#include <vector>

#include "platform/Reflect.h"

/// One true/false entry of a designer list.
struct Flag {
    bool value = false;  ///< the entry
    Flag() = default;
    /// An entry holding v.
    Flag(bool v) : value(v) {}
    /// Reads as its value.
    operator bool() const { return value; }
    bool operator==(const Flag&) const = default;
};
static_assert(offsetof(Flag, value) == 0 && sizeof(Flag) == sizeof(bool), "a Flag is read and written as a bool");

template <>
struct TypeDescOf<Flag> {
    static TypeDesc Make() {
        TypeDesc d;
        d.kind = ValueKind::Bool;
        d.name = "bool";
        d.copy = &CopyValue<Flag>;
        return d;
    }
};

/// The entries as plain bools (for the save file's records).
inline std::vector<bool> ToBools(const std::vector<Flag>& flags) { return {flags.begin(), flags.end()}; }
