// A teaching mission's instruction pages: one page at a time, each waiting for the control it
// teaches; three seconds after the last page's control is used, one objective is done.
#pragma once
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

/// Step-by-step instruction pages that complete one objective when worked through.
class GameTutorial : public Behaviour {
public:
    std::vector<Ref<GameObject>> Instruction;  ///< the pages in order
    Ref<GameObject> MsgPanel;                  ///< the panel behind the pages

    bool nextMsg = false;  ///< a page is shown and waits for its control
    int x = 0;             ///< number of the page now shown, 1-based

    /// Seconds between a page's control and the next page (game time).
    static constexpr float kPauseSeconds = 3.0f;

    /// Shows the panel and the first page.
    void Start() override;
    /// The control of page `count` was used: moves on when that page is the one shown.
    void ShowInstruction(int count);
    /// After the pause: the page after `shown`, or the objective once the last one is done.
    Sequence ShowNextMsg(int shown);
    /// Designer fields.
    static void Reflect(Reflector<GameTutorial>& r);

private:
    /// Shows or hides page `number` (1-based); a missing page is warned about once.
    void SetPage(int number, bool on);
    bool warnedMissingPage_ = false;
};
