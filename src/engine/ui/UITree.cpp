#include "engine/ui/UITree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>

#include "platform/Application.h"

namespace ui {
namespace {

std::vector<Ref<Canvas>>& CanvasList() {
    static std::vector<Ref<Canvas>> v;
    return v;
}

Vector2 ScreenSize() { return {(float)std::max(Screen::width(), 1), (float)std::max(Screen::height(), 1)}; }

bool HasActiveCanvasAbove(const Transform* t) {
    for (const Transform* p = t->parent(); p; p = p->parent())
        if (auto* c = p->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) return true;
    return false;
}

// anchoredPosition plus any move made to the Transform since the layout last wrote it.
Vector2 EffectiveAnchoredPosition(const RectTransform& rt) {
    Vector2 p = rt.anchoredPosition;
    if (rt.synced_) {
        Vector3 local = rt.transform()->localPosition();
        p += Vector2(local.x - rt.syncedLocalPosition_.x, local.y - rt.syncedLocalPosition_.y);
    }
    return p;
}

RectSpec SpecOf(const RectTransform& rt) {
    RectSpec s;
    s.anchorMin = rt.anchorMin;
    s.anchorMax = rt.anchorMax;
    s.pivot = rt.pivot;
    s.anchoredPosition = EffectiveAnchoredPosition(rt);
    s.sizeDelta = rt.sizeDelta;
    return s;
}

Rect CanvasRect(const Canvas* c) {
    Vector2 size = c ? c->size() : ScreenSize();
    return Rect{0, 0, size.x, size.y};
}

SpaceToScreen CanvasSpace(const Canvas* c) {
    SpaceToScreen m;
    float s = c ? c->effectiveScale() : 1.0f;
    m.scale = {s, s};
    return m;
}

Vector2 Center(const Rect& r) { return {r.x + r.width * 0.5f, r.y + r.height * 0.5f}; }

float ZRotation(const Transform* t) {
    // Most of a UI stands unturned: its angle is 0 without the trigonometry.
    if (t->localRotation() == Quaternion::identity()) return 0;
    float z = t->localEulerAngles().z;
    return z > 180 ? z - 360 : z;
}

// What the walk asks of a component's type. A type's answers never change, so each type is
// tested once; a dynamic_cast that misses walks the whole class tree, several times a node.
enum Kind : uint8_t { kGraphic = 1, kSelectable = 2, kGroup = 4, kRect = 8 };

uint8_t TestKind(Component* c) {
    return (dynamic_cast<Graphic*>(c) ? kGraphic : 0) | (dynamic_cast<Selectable*>(c) ? kSelectable : 0) |
           (dynamic_cast<CanvasGroup*>(c) ? kGroup : 0) | (dynamic_cast<RectTransform*>(c) ? kRect : 0);
}

uint8_t KindOf(Component* c) {
    // An open-addressed table by the address of the type's description, filled once per type
    // and never emptied; when it is full (far more types than the game has) the casts just run.
    // The UI runs on the main thread.
    struct Known {
        const std::type_info* type = nullptr;
        uint8_t kind = 0;
    };
    constexpr size_t kSlots = 256;
    static Known known[kSlots];
    const std::type_info* type = &typeid(*c);
    const uintptr_t a = reinterpret_cast<uintptr_t>(type);
    size_t slot = (a ^ (a >> 9) ^ (a >> 17)) / 8 % kSlots;
    for (size_t probe = 0; probe < kSlots; ++probe, slot = (slot + 1) % kSlots) {
        Known& k = known[slot];
        if (k.type == type) return k.kind;
        if (k.type) continue;
        k.type = type;
        k.kind = TestKind(c);
        return k.kind;
    }
    return TestKind(c);
}

struct GroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

class Walker {
public:
    explicit Walker(UIFrame& out) : out_(out) {}

    void Canvas_(Canvas* c) {
        canvas_ = c;
        Transform* t = c->transform();
        const std::vector<Part>& parts = ReadParts(c->gameObject());
        GroupState g = ApplyGroup(parts, GroupState{});
        Rect r = CanvasRect(c);
        Node(t->gameObject(), parts, r, Center(r), CanvasSpace(c), 0, g);
    }

private:
    // A live component of the node being walked and what the walk asks of its type.
    struct Part {
        Component* comp;
        uint8_t kind;
    };

    // The node's live components, in order, each with its kind. One list serves the whole walk:
    // a node is done with it before the walk reads its children's.
    static const std::vector<Part>& ReadParts(GameObject* go) {
        static thread_local std::vector<Part> parts;
        parts.clear();
        for (const auto& c : go->components())
            if (!c->destroyRequested()) parts.push_back({c.get(), KindOf(c.get())});
        return parts;
    }

    static GroupState ApplyGroup(const std::vector<Part>& parts, GroupState g) {
        for (const Part& p : parts) {
            if (!(p.kind & kGroup)) continue;
            auto* cg = static_cast<CanvasGroup*>(p.comp);
            if (!cg->isActiveAndEnabled()) continue;
            if (cg->ignoreParentGroups) g = GroupState{};
            g.alpha *= cg->alpha;
            g.interactable = g.interactable && cg->interactable;
            g.blocksRaycasts = g.blocksRaycasts && cg->blocksRaycasts;
        }
        return g;
    }

    // rect/pivot: this node's rectangle and pivot in space; space maps them to the screen.
    void Node(GameObject* go, const std::vector<Part>& parts, Rect rect, Vector2 pivot, SpaceToScreen space,
              float rotation, GroupState g) {
        for (const Part& p : parts) {
            auto* graphic = p.kind & kGraphic ? static_cast<Graphic*>(p.comp) : nullptr;
            if (graphic && graphic->isActiveAndEnabled()) {
                UIElement e;
                e.graphic = graphic;
                e.canvas = canvas_;
                e.screenRect = space.Map(rect);
                e.screenPivot = space.Point(pivot);
                e.rotation = rotation;
                e.alpha = g.alpha;
                e.raycastable = graphic->raycastTarget && g.blocksRaycasts;
                e.unitScale = std::fabs(space.scale.y);
                out_.elements.push_back(e);
            }
            auto* sel = p.kind & kSelectable ? static_cast<Selectable*>(p.comp) : nullptr;
            if (sel && sel->isActiveAndEnabled()) out_.selectables.push_back(sel);
        }
        for (Transform* ct : go->transform()->children()) {
            GameObject* child = ct->gameObject();
            if (!child->activeInHierarchy() || child->destroyRequested()) continue;
            Child(child, rect, pivot, space, rotation, g);
        }
    }

    void Child(GameObject* go, const Rect& parentRect, Vector2 parentPivot, const SpaceToScreen& parentSpace,
               float rotation, GroupState g) {
        const std::vector<Part>& parts = ReadParts(go);
        g = ApplyGroup(parts, g);
        Transform* t = go->transform();
        auto* rt = RectOf(parts);
        if (!rt) {
            // A plain object inside a canvas passes its parent's rectangle through.
            Node(go, parts, parentRect, parentPivot, parentSpace, rotation, g);
            return;
        }
        Rect rect = ComputeRect(parentRect, SpecOf(*rt));
        rt->anchoredPosition = EffectiveAnchoredPosition(*rt);
        Vector2 pivot = PivotPoint(rect, rt->pivot);
        Vector3 local = t->localPosition();
        Vector3 want{pivot.x - parentPivot.x, pivot.y - parentPivot.y, local.z};
        if (!(want == local)) t->SetLocalPosition(want);
        rt->syncedLocalPosition_ = want;
        rt->synced_ = true;
        Vector3 ls = t->localScale();
        SpaceToScreen space = parentSpace.Scaled(pivot, {ls.x, ls.y});
        Node(go, parts, rect, pivot, space, rotation + ZRotation(t), g);
    }

    static RectTransform* RectOf(const std::vector<Part>& parts) {
        for (const Part& p : parts)
            if (p.kind & kRect) return static_cast<RectTransform*>(p.comp);
        return nullptr;
    }

    UIFrame& out_;
    Canvas* canvas_ = nullptr;
};

}  // namespace

void RegisterCanvas(Canvas* c, bool on) {
    auto& v = CanvasList();
    v.erase(std::remove_if(v.begin(), v.end(), [c](const Ref<Canvas>& r) { return !r || r.get() == c; }), v.end());
    if (on) v.push_back(Ref<Canvas>(c));
}

void RootCanvases(std::vector<Canvas*>& out) {
    out.clear();
    for (const auto& r : CanvasList()) {
        Canvas* c = r.get();
        if (!c || !c->isActiveAndEnabled() || HasActiveCanvasAbove(c->transform())) continue;
        out.push_back(c);
    }
    // By sort order, keeping the order of enabling among equals; an insertion sort, as there are
    // few canvases and it needs no buffer.
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t j = i; j > 0 && out[j]->sortOrder < out[j - 1]->sortOrder; --j) std::swap(out[j], out[j - 1]);
}

void CollectFrame(UIFrame& out) {
    out.elements.clear();
    out.selectables.clear();
    Walker w(out);
    static std::vector<Canvas*> roots;  // kept between frames (the UI runs on the main thread)
    RootCanvases(roots);
    for (Canvas* c : roots) w.Canvas_(c);
}

const UIElement* HitTest(const UIFrame& frame, Vector2 p, const Canvas* skip) {
    for (auto it = frame.elements.rbegin(); it != frame.elements.rend(); ++it)
        if (it->raycastable && (!skip || it->canvas != skip) && it->screenRect.Contains(p)) return &*it;
    return nullptr;
}

GameObject* FindPressTarget(GameObject* go) {
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        GameObject* o = t->gameObject();
        for (PointerTarget* p : o->GetComponents<PointerTarget>())
            if (p->isActiveAndEnabled()) return o;
        if (o->GetComponent<Canvas>()) break;
    }
    return nullptr;
}

bool GroupsAllowInteraction(const GameObject* go) {
    for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        bool stop = false;
        for (const auto& c : t->gameObject()->components()) {
            if (c->destroyRequested() || !(KindOf(c.get()) & kGroup)) continue;
            auto* cg = static_cast<CanvasGroup*>(c.get());
            if (!cg->isActiveAndEnabled()) continue;
            if (!cg->interactable) return false;
            if (cg->ignoreParentGroups) stop = true;
        }
        if (stop) break;
    }
    return true;
}

Placement PlacementOf(const GameObject* go) {
    Placement out;
    // The chain from the object up to its root canvas (or to the root, with the screen above).
    std::vector<const Transform*> chain;
    Canvas* canvas = nullptr;
    size_t canvasIndex = 0;
    for (const Transform* p = go->transform(); p; p = p->parent()) {
        chain.push_back(p);
        if (auto* c = p->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) {
            canvas = c;
            canvasIndex = chain.size() - 1;
        }
    }
    if (!canvas) canvasIndex = chain.size();
    Rect rect = CanvasRect(canvas);
    SpaceToScreen space = CanvasSpace(canvas);
    float rotation = 0;
    // Each RectTransform's rectangle is written in its parent's coordinates; its own space is
    // the parent's scaled around its pivot, so the same numbers map through the new space.
    for (size_t i = canvasIndex; i-- > 0;) {
        const Transform* node = chain[i];
        auto* rt = node->gameObject()->GetComponent<RectTransform>();
        if (!rt) continue;
        rect = ComputeRect(rect, SpecOf(*rt));
        Vector3 ls = node->localScale();
        space = space.Scaled(PivotPoint(rect, rt->pivot), {ls.x, ls.y});
        rotation += ZRotation(node);
    }
    out.rect = rect;
    out.toScreen = space;
    out.canvas = canvas;
    out.rotation = rotation;
    return out;
}

}  // namespace ui
