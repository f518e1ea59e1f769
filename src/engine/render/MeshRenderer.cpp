// Mesh renderers keep themselves in one flat list so that submission walks no hierarchy.
#include <cmath>

#include "engine/render/RenderInternals.h"

// Never destroyed: renderers still unregister from it while statics are torn down at exit.
std::vector<MeshRenderer*>& RenderInternals::List() {
    static auto* list = new std::vector<MeshRenderer*>();
    return *list;
}

void RenderInternals::Add(MeshRenderer* r) {
    if (r->listIndex_ >= 0) return;
    r->listIndex_ = (int32_t)List().size();
    List().push_back(r);
}

void RenderInternals::Remove(MeshRenderer* r) {
    if (r->listIndex_ < 0) return;
    auto& l = List();
    MeshRenderer* last = l.back();
    l[r->listIndex_] = last;
    last->listIndex_ = r->listIndex_;
    l.pop_back();
    r->listIndex_ = -1;
}

void MeshRenderer::Reflect(Reflector<MeshRenderer>& r) {
    r.field("mesh", &MeshRenderer::mesh)
        .field("materials", &MeshRenderer::materials)
        .field("castShadows", &MeshRenderer::castShadows)
        .field("receiveShadows", &MeshRenderer::receiveShadows);
}
LONGSHOT_COMPONENT(MeshRenderer)

MeshRenderer::~MeshRenderer() { RenderInternals::Remove(this); }
void MeshRenderer::OnEnable() { RenderInternals::Add(this); }
void MeshRenderer::OnDisable() { RenderInternals::Remove(this); }
const std::vector<MeshRenderer*>& MeshRenderer::all() { return RenderInternals::List(); }

void MeshRenderer::SetMaterial(std::shared_ptr<const Material> m) {
    if (materials.empty()) materials.push_back(std::move(m));
    else materials[0] = std::move(m);
}

Bounds MeshRenderer::worldBounds() const {
    Bounds local = mesh ? mesh->bounds() : Bounds{};
    const Matrix4x4& m = transform()->localToWorldMatrix();
    // The box of a transformed box: centre moves, extents spread by the absolute matrix.
    Vector3 c = m.MultiplyPoint3x4(local.center);
    Vector3 e = local.extents;
    Vector3 out;
    for (int r = 0; r < 3; ++r) {
        float v = std::fabs(m.at(r, 0)) * e.x + std::fabs(m.at(r, 1)) * e.y + std::fabs(m.at(r, 2)) * e.z;
        (r == 0 ? out.x : r == 1 ? out.y : out.z) = v;
    }
    return {c, out};
}
