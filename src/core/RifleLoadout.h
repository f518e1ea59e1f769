// What a rifle takes into a mission — its magazine, its scope's zoom limit, its bullet skin —
// worked out from its catalogue tables and the upgrade levels and skins the player owns. The
// gun shop sends its displayed rifle this way, and a start straight into a mission sends the
// chosen rifle the same way, so both give the mission the same rifle.
#pragma once
#include <cstddef>
#include <vector>

namespace RifleLoadout {

/// Magazine of a rifle with no magazine upgrade whose catalogue names no base magazine: the
/// mission's own starting value.
inline constexpr int kBaseClipSize = 1;
/// Zoom limit of a rifle with no scope upgrade: the mission's own starting value.
inline constexpr float kBaseZoomValue = 19.0f;

/// A value looked up in a per-level table; pastTable when the level lies past the table's end
/// and its last entry (or the base value, for an empty table) was taken instead.
template <class T>
struct Looked {
    T value;
    bool pastTable = false;
};

/// The magazine at magazine level `level`: the base magazine at level 0 or below (baseClip, or
/// kBaseClipSize when baseClip is not above 0), else sizes[level - 1].
Looked<int> ClipSize(int baseClip, const std::vector<int>& sizes, int level);
/// The zoom limit at scope level `level`: kBaseZoomValue at level 0 or below, else zooms[level - 1].
Looked<float> Zoom(const std::vector<float>& zooms, int level);

/// A saved upgrade level held to a track of `levels` steps: below 0 is 0, past the track its top.
int HeldLevel(int saved, std::size_t levels);
/// A saved equipped skin held to a rifle's `skins` skins: one it does not have is none (-1).
int HeldSkin(int saved, std::size_t skins);
/// The bullet skin the mission gets for an equipped one: that skin, or -1 (the plain bullet).
inline int MissionBulletSkin(int equipped) { return equipped >= 0 ? equipped : -1; }

}  // namespace RifleLoadout
