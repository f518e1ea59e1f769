/*
 * Turns the scene's marked objects into one triangle set for the navmesh build. The collector
 * starts at each NavMeshSource and walks down its children, and every object on the way adds its
 * solid colliders or, failing that, its drawn mesh, with vertices placed by its world matrix. The
 * area comes from the source that started the walk, not from the object itself.
 */
#include "engine/navigation/NavSceneGeometry.h"

#include <algorithm>

#include "platform/Mesh.h"
#include "platform/Navigation.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Reflect.h"

namespace {

/// A component's reflected mesh asset field (a MeshRenderer's "mesh"), found by name so that
/// navigation needs no link to the renderer.
std::shared_ptr<const Mesh> DrawnMesh(const GameObject* go) {
    Component* c = go->GetComponent("MeshRenderer");
    if (!c || !c->typeInfo()) return nullptr;
    if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->enabled()) return nullptr;
    const FieldInfo* f = c->typeInfo()->FindField("mesh");
    // The reflected type is checked first because the cast below works on an untyped pointer and
    // would misread a field of another kind.
    if (!f || !f->type || f->type->kind != ValueKind::Asset || f->type->assetKind != "mesh") return nullptr;
    return *static_cast<const std::shared_ptr<const Mesh>*>(f->Get(c));
}

/// Adds one object's own shapes; true when it had any.
bool AddObject(const GameObject* go, uint8_t area, NavGeometry& out) {
    bool any = false;
    const Matrix4x4& world = go->transform()->localToWorldMatrix();
    for (Collider* col : go->GetComponents<Collider>()) {
        if (!col->enabled() || col->isTrigger()) continue;
        if (dynamic_cast<CharacterController*>(col)) continue;  // a walker, not scenery
        if (Rigidbody* rb = col->attachedRigidbody(); rb && !rb->isKinematic()) continue;
        if (auto* box = dynamic_cast<BoxCollider*>(col)) {
            // The box size goes in as the scale of the matrix, so a box is passed on as one
            // transform.
            out.AddBox(world * Matrix4x4::TRS(box->center(), Quaternion::identity(), box->size()), area);
            any = true;
        } else if (auto* sphere = dynamic_cast<SphereCollider*>(col)) {
            // A sphere counts as its bounding cube: radius 0.5 gives a cube of side 1.
            const float d = sphere->radius() * 2.0f;
            out.AddBox(world * Matrix4x4::TRS(sphere->center(), Quaternion::identity(), {d, d, d}), area);
            any = true;
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(col)) {
            // A capsule is never shorter than its own caps: radius 0.5 with height 0.6 is taken as
            // height 1.
            const float d = cap->radius() * 2.0f, h = std::max(cap->height(), d);
            Vector3 size{d, d, d};
            if (cap->direction() == 0) size.x = h;
            else if (cap->direction() == 2) size.z = h;
            else size.y = h;
            out.AddBox(world * Matrix4x4::TRS(cap->center(), Quaternion::identity(), size), area);
            any = true;
        } else if (auto* mc = dynamic_cast<MeshCollider*>(col)) {
            const auto& m = mc->mesh();
            // Skipping an empty mesh leaves any as it was, so the drawn mesh can still stand in
            // below.
            if (!m || m->vertices.empty()) continue;
            out.AddMesh(m->vertices.data(), m->vertices.size(), m->indices.data(), m->indices.size(), world, area);
            any = true;
        }
    }
    if (!any) {
        if (auto m = DrawnMesh(go); m && !m->vertices.empty()) {
            out.AddMesh(m->vertices.data(), m->vertices.size(), m->indices.data(), m->indices.size(), world, area);
            any = true;
        }
    }
    return any;
}

void AddSubtree(const GameObject* go, const NavMeshSource* source, NavGeometry& out) {
    if (!go->activeInHierarchy()) return;
    const uint8_t area = source->area == NavArea::Walkable ? kNavAreaWalkable : kNavAreaBlocked;
    AddObject(go, area, out);
    if (!source->includeChildren) return;
    for (Transform* child : go->transform()->children()) {
        const GameObject* cg = child->gameObject();
        // Collecting a nested source's object here as well would add its triangles twice, perhaps
        // with two different areas.
        if (cg->destroyRequested() || cg->GetComponent<NavMeshSource>()) continue;  // has its own source
        AddSubtree(cg, source, out);
    }
}

}  // namespace

NavGeometry CollectSceneNavGeometry() {
    NavGeometry geom;
    for (NavMeshSource* src : Object::FindObjectsOfType<NavMeshSource>()) AddSubtree(src->gameObject(), src, geom);
    return geom;
}
