#pragma once

// A row of square step buttons over three families of numbered on/off
// parameters: the gates ("param"), the accents ("accent_param") and the ties
// ("tie_param"), step i of a family being its text followed by i. A press
// toggles one step of the family its modifiers choose (ctrl, also the right
// button: tie; else shift: accent; else gate) and a drag paints that state
// over every step it crosses. A step is on above 0.5 (real value). Sends the
// real values 0 or 1 with gesture flags. "num_buttons" is limited to 1 ... 16.
// [main-thread]

#include <array>

#include "gui/framework/widgets/Widget.h"
#include "product/panels/sequencer/StepParamFamily.h"

namespace kq
{

class MultiButton : public Widget
{
public:
    static constexpr int kMaxButtons = StepParamFamily::kMaxSteps;
    enum Family
    {
        kGate = 0,
        kAccent = 1,
        kTie = 2,
    };

    MultiButton(std::initializer_list<NamedValue> properties = {});
    explicit MultiButton(const std::vector<NamedValue>& properties);
    ~MultiButton() override;

    // "set_param": stores the real value; "set_prop": the property (a family
    // text or the count takes effect at once). Everything else is ignored.
    void handleMessage(Message message, MessageList* replies) override;
    // A step path of any of the three families, or a family's text itself.
    bool knowsParam(const Path& param) const override;
    // The count, and an empty description for each step that has none.
    void setupParams() override;
    MessageList processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                DrawContext context) override;
    void draw(DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    int buttonCount() const { return mCount; }
    const Path& stepPath(Family family, int i) const { return mFamilies[family].path(i); }
    bool isOn(Family family, int i) const;

private:
    void readProperties();
    int stepAt(float x) const;
    void paint(MessageList& replies, int i, int flags);

    std::array<StepParamFamily, 3> mFamilies;
    int mCount{kMaxButtons};
    int mLastStep{-1};
    Family mFamily{kGate};
    float mPaintValue{0.f};
};

} // namespace kq
