/*
 * Stateless lookups in which level n reads table entry n - 1, so level 0 needs no entry of its
 * own.
 */
#include "core/RifleLoadout.h"

namespace RifleLoadout {

Looked<int> ClipSize(int baseClip, const std::vector<int>& sizes, int level) {
    const int base = baseClip > 0 ? baseClip : kBaseClipSize;
    if (level <= 0) return {base};
    if (level <= (int)sizes.size()) return {sizes[(std::size_t)level - 1]};
    // With sizes {5, 8}, level 3 gives 8 and sets pastTable.
    return {sizes.empty() ? base : sizes.back(), true};
}

Looked<float> Zoom(const std::vector<float>& zooms, int level) {
    if (level <= 0) return {kBaseZoomValue};
    if (level <= (int)zooms.size()) return {zooms[(std::size_t)level - 1]};
    return {zooms.empty() ? kBaseZoomValue : zooms.back(), true};
}

int HeldLevel(int saved, std::size_t levels) {
    const int top = (int)levels;
    if (saved < 0) return 0;
    return saved > top ? top : saved;
}

// With 3 skins, 3 becomes -1; a negative value passes through unchanged.
int HeldSkin(int saved, std::size_t skins) { return saved < (int)skins ? saved : -1; }

}  // namespace RifleLoadout
