/*
 * Binds the text keys of a rifle's upgrade entry to its members: base stats, preview labels, scope
 * reach per level and base clip size.
 */
#include "menus/base_Vlaue_Upgrade.h"

LONGSHOT_RECORD(base_Vlaue_Upgrade)

void base_Vlaue_Upgrade::Reflect(Reflector<base_Vlaue_Upgrade>& r) {
    // A limit or unit belongs to the field named just before it, so keep them together when adding
    // one.
    r.field("damage", &base_Vlaue_Upgrade::damage)
        .min(0)
        .field("zoom", &base_Vlaue_Upgrade::zoom)
        .min(0)
        .field("range", &base_Vlaue_Upgrade::range)
        .min(0)
        .field("magzine", &base_Vlaue_Upgrade::magzine)
        .min(0)
        .field("CanvasScope", &base_Vlaue_Upgrade::CanvasScope)
        .field("CanvasMag", &base_Vlaue_Upgrade::CanvasMag)
        .field("CanvasScopeText", &base_Vlaue_Upgrade::CanvasScopeText)
        .field("CanvasMagText", &base_Vlaue_Upgrade::CanvasMagText)
        .field("Range", &base_Vlaue_Upgrade::Range)
        .min(0)
        .unit("m")
        .field("BaseClipSize", &base_Vlaue_Upgrade::BaseClipSize)
        .min(0);
}
