// Engine-side access to the renderer list and the per-renderer draw caches.
#pragma once
#include <vector>

#include "platform/Render.h"

class RenderInternals {
public:
    /// Every enabled renderer on an active object.
    static std::vector<MeshRenderer*>& List();
    /// Adds a renderer to the list.
    static void Add(MeshRenderer* r);
    /// Takes a renderer off the list.
    static void Remove(MeshRenderer* r);
    /// The renderer's draw cache.
    static MeshRenderer::DrawCache& Cache(MeshRenderer* r) { return r->cache_; }
};
