/*
 * Builds each editor view as a StandInView over the given engine.
 */
#include "plugin/gui/EditorViewFactory.h"

#include "plugin/gui/StandInView.h"

std::unique_ptr<kq::CLAPView<RodezEruvi>> makeEditorView(RodezEruvi* engine)
{
    return std::make_unique<StandInView>(engine);
}
